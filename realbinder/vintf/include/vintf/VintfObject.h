// The part of libvintf that servicemanager uses, which Debian's source package does not carry:
// the device manifest's AIDL instances. The device manifest is the file named by the
// environment's VOK_VINTF_MANIFEST, read afresh at every look-up, so that a test may declare and
// undeclare instances while servicemanager runs; the framework manifest is empty.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace android::vintf {

enum class HalFormat { HIDL, NATIVE, AIDL };

class ManifestInstance {
  public:
    ManifestInstance(HalFormat format, std::string package, std::string interface,
                     std::string instance, std::optional<std::string> updatableViaApex);
    HalFormat format() const { return halFormat; }
    const std::string& package() const { return packageName; }
    const std::string& interface() const { return interfaceName; }
    const std::string& instance() const { return instanceName; }
    const std::optional<std::string>& updatableViaApex() const { return apex; }
    // Instances reached over a socket are not declared here.
    std::optional<std::string> ip() const { return std::nullopt; }
    std::optional<uint64_t> port() const { return std::nullopt; }

  private:
    HalFormat halFormat;
    std::string packageName;
    std::string interfaceName;
    std::string instanceName;
    std::optional<std::string> apex;
};

class HalManifest {
  public:
    explicit HalManifest(std::vector<ManifestInstance> instances);
    bool hasAidlInstance(const std::string& package, const std::string& interface,
                         const std::string& instance) const;
    std::set<std::string> getAidlInstances(const std::string& package,
                                           const std::string& interface) const;
    // Stops when func returns false, as libvintf's does.
    bool forEachInstance(const std::function<bool(const ManifestInstance&)>& func) const;

  private:
    std::vector<ManifestInstance> instances;
};

class VintfObject {
  public:
    static std::shared_ptr<VintfObject> GetInstance();
    // Null when the file cannot be read, as libvintf gives for a manifest it cannot parse.
    std::shared_ptr<const HalManifest> getDeviceHalManifest();
    std::shared_ptr<const HalManifest> getFrameworkHalManifest();
};

}  // namespace android::vintf
