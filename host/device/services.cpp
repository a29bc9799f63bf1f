// Names of the services and the argument formats of svc and cb lines.
#include <aidl/vendor/zantu/hardware/aoservice/IAOService.h>
#include <aidl/vendor/zantu/hardware/biometrics/kvfacerecognize/IBiometricsFaceRecognize.h>
#include <aidl/vendor/zantu/hardware/camera/druvo/IDRUVOService.h>
#include <aidl/vendor/zantu/hardware/motion/IMotion.h>
#include <host/services.h>
#include <host/text.h>

namespace host::device {

// parseService() accepts these spellings and ServiceCall::line() prints them, so a changed name
// changes both the input and the captured lines.
const char* serviceName(Service service) {
    switch (service) {
        case Service::Ao:
            return "ao";
        case Service::Druvo:
            return "druvo";
        case Service::Motion:
            return "motion";
        case Service::Face:
            return "face";
    }
    // Reached only by a value outside the enumerators, for example one cast from an integer.
    return "?";
}

std::optional<Service> parseService(std::string_view name) {
    for (Service service : kServices) {
        // Matches through serviceName() instead of a second table, so the two cannot drift apart.
        // The comparison is exact and case-sensitive: "ao" gives Service::Ao, "AO" gives nullopt.
        if (name == serviceName(service)) return service;
    }
    return std::nullopt;
}

std::string instanceName(Service service) {
    const char* descriptor = "";
    switch (service) {
        case Service::Ao:
            // Taken from the generated interface class, so the instance name follows the AIDL
            // package without a copy of the string here.
            descriptor = aidl::vendor::zantu::hardware::aoservice::IAOService::descriptor;
            break;
        case Service::Druvo:
            descriptor = aidl::vendor::zantu::hardware::camera::druvo::IDRUVOService::descriptor;
            break;
        case Service::Motion:
            descriptor = aidl::vendor::zantu::hardware::motion::IMotion::descriptor;
            break;
        case Service::Face:
            descriptor = aidl::vendor::zantu::hardware::biometrics::kvfacerecognize::
                    IBiometricsFaceRecognize::descriptor;
            break;
    }
    return std::string(descriptor) + "/default";
}

// The lists are function-local statics, built on the first call and never modified, so the
// returned reference stays valid after the call and can be shared between threads.
const std::vector<std::string>& operations(Service service) {
    // The placeholder operations answer OK 0 whatever is set, so they are not listed.
    static const std::vector<std::string> ao = {"init", "registerListener",
                                                "registerPipelineWithParams",
                                                "runCommandWithParams", "unregisterListener"};
    static const std::vector<std::string> druvo = {"getCapabilities", "registerClient",
                                                   "sendCommonData", "unregisterClient"};
    static const std::vector<std::string> motion = {"registerCallback", "startMotionReco",
                                                    "stopMotionReco", "sendInfoToMotion"};
    static const std::vector<std::string> face = {"sendCommand"};
    switch (service) {
        case Service::Ao:
            return ao;
        case Service::Druvo:
            return druvo;
        case Service::Motion:
            return motion;
        case Service::Face:
            return face;
    }
    // A reference has to bind to something that outlives the call, so a value outside the
    // enumerators gets the face list.
    return face;
}

// Inserts args unchanged, so the caller formats and separates them beforehand. The parentheses
// stay when there are none: init on ao without arguments gives "svc ao init()".
std::string ServiceCall::line() const {
    return std::string("svc ") + serviceName(service) + " " + operation + "(" + args + ")";
}

// Forwards to host::text, as the formatters below do, so a change of format belongs there.
std::string formatString(const std::string& s) {
    return host::text::quoteString(s);
}

std::string formatList(const std::vector<int32_t>& values) {
    return host::text::formatList(values);
}

std::string formatList(const std::vector<int64_t>& values) {
    return host::text::formatList(values);
}

// Elements must appear as decimal numbers, not as the characters a stream would print for uint8_t.
std::string formatList(const std::vector<uint8_t>& values) {
    return host::text::formatList(values);
}

std::string formatCallable(const std::string& name, const std::string& args) {
    return host::text::formatCallable(name, args);
}

}  // namespace host::device
