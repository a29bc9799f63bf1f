// Reads the <hal format="aidl"> entries of a VINTF manifest: <name> and either <fqname>
// (IFoo/instance) or <interface><name>IFoo</name><instance>...</instance></interface>, and the
// updatable-via-apex attribute. Enough for the manifests of this project and its tests; not a
// validating parser.
#include <vintf/VintfObject.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace android::vintf {

namespace {

// The text between <tag> and </tag> in element, from position on; empty if none.
std::string child(std::string_view element, std::string_view tag, size_t* position) {
    std::string open = "<" + std::string(tag) + ">";
    std::string close = "</" + std::string(tag) + ">";
    size_t start = element.find(open, *position);
    if (start == std::string_view::npos) return {};
    start += open.size();
    size_t end = element.find(close, start);
    if (end == std::string_view::npos) return {};
    *position = end + close.size();
    std::string text(element.substr(start, end - start));
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::optional<std::string> attribute(std::string_view openTag, std::string_view name) {
    std::string key = std::string(name) + "=\"";
    size_t start = openTag.find(key);
    if (start == std::string_view::npos) return std::nullopt;
    start += key.size();
    size_t end = openTag.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(openTag.substr(start, end - start));
}

std::vector<ManifestInstance> parse(const std::string& text) {
    std::vector<ManifestInstance> out;
    size_t at = 0;
    while ((at = text.find("<hal", at)) != std::string::npos) {
        size_t tagEnd = text.find('>', at);
        size_t end = text.find("</hal>", at);
        if (tagEnd == std::string::npos || end == std::string::npos) break;
        std::string_view openTag(text.data() + at, tagEnd - at);
        std::string_view element(text.data() + tagEnd + 1, end - tagEnd - 1);
        at = end;
        // A HAL without a format is a HIDL one.
        if (attribute(openTag, "format").value_or("hidl") != "aidl") continue;
        std::optional<std::string> apex = attribute(openTag, "updatable-via-apex");
        size_t position = 0;
        std::string package = child(element, "name", &position);
        size_t fq = 0;
        for (std::string name; !(name = child(element, "fqname", &fq)).empty();) {
            size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            out.emplace_back(HalFormat::AIDL, package, name.substr(0, slash),
                             name.substr(slash + 1), apex);
        }
        size_t in = 0;
        for (std::string block; !(block = child(element, "interface", &in)).empty();) {
            size_t inner = 0;
            std::string interface = child(block, "name", &inner);
            for (std::string instance; !(instance = child(block, "instance", &inner)).empty();) {
                out.emplace_back(HalFormat::AIDL, package, interface, instance, apex);
            }
        }
    }
    return out;
}

}  // namespace

ManifestInstance::ManifestInstance(HalFormat format, std::string package, std::string interface,
                                   std::string instance,
                                   std::optional<std::string> updatableViaApex)
    : halFormat(format),
      packageName(std::move(package)),
      interfaceName(std::move(interface)),
      instanceName(std::move(instance)),
      apex(std::move(updatableViaApex)) {}

HalManifest::HalManifest(std::vector<ManifestInstance> instances)
    : instances(std::move(instances)) {}

bool HalManifest::hasAidlInstance(const std::string& package, const std::string& interface,
                                  const std::string& instance) const {
    for (const ManifestInstance& entry : instances) {
        if (entry.format() == HalFormat::AIDL && entry.package() == package &&
            entry.interface() == interface && entry.instance() == instance) {
            return true;
        }
    }
    return false;
}

std::set<std::string> HalManifest::getAidlInstances(const std::string& package,
                                                    const std::string& interface) const {
    std::set<std::string> out;
    for (const ManifestInstance& entry : instances) {
        if (entry.format() == HalFormat::AIDL && entry.package() == package &&
            entry.interface() == interface) {
            out.insert(entry.instance());
        }
    }
    return out;
}

bool HalManifest::forEachInstance(const std::function<bool(const ManifestInstance&)>& func) const {
    for (const ManifestInstance& entry : instances) {
        if (!func(entry)) return false;
    }
    return true;
}

std::shared_ptr<VintfObject> VintfObject::GetInstance() {
    static std::shared_ptr<VintfObject> instance = std::make_shared<VintfObject>();
    return instance;
}

std::shared_ptr<const HalManifest> VintfObject::getDeviceHalManifest() {
    const char* path = getenv("VOK_VINTF_MANIFEST");
    if (path == nullptr) return nullptr;
    std::ifstream file(path);
    if (!file) return nullptr;
    std::ostringstream text;
    text << file.rdbuf();
    return std::make_shared<const HalManifest>(parse(text.str()));
}

std::shared_ptr<const HalManifest> VintfObject::getFrameworkHalManifest() {
    return std::make_shared<const HalManifest>(std::vector<ManifestInstance>{});
}

}  // namespace android::vintf
