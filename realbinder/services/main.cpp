// vok-service: one of the simulated device's fake services as a process of its own on Android
// 14's binder, registered with servicemanager under its instance name.
//
//   vok-service SERVICE [--requests FD --events FD] [--unregistered] [--impostor]
//               [--druvo-capabilities LIST|fail] [--druvo-handles N] [--kill-on OPERATION]...
//   vok-service --wait-for SERVICE...
//
// With VOK_SERVICE_LOG=FILE in the environment its log lines (the platform's own) go to FILE
// instead of standard error: a program whose output is a transcript keeps them out of it.
//
// With the two channels (control.h) a supervisor drives it and it ends when they close; without
// them it serves until killed. --unregistered waits for the "register" request. --impostor
// registers a binder of another interface under the service's name instead, and answers no
// request but idle. --wait-for returns once each service is registered.
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <android/log.h>
#include <host/services.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "control.h"
#include "fakes.h"
#include "process_site.h"

namespace {

using host::device::Answer;
using host::device::Service;
using host::device::internal::FakeAo;
using host::device::internal::FakeDruvo;
using host::device::internal::FakeFace;
using host::device::internal::FakeMotion;
using host::device::internal::FakeService;
using vok::realbinder::Channel;
using vok::realbinder::Message;
using vok::realbinder::parseNumber;
using vok::realbinder::ProcessSite;
using vok::realbinder::splitList;

int usage(const char* why) {
    fprintf(stderr, "vok-service: %s\n", why);
    fprintf(stderr,
            "usage: vok-service SERVICE [--requests FD --events FD] [--unregistered] [--impostor]\n"
            "                   [--druvo-capabilities LIST|fail] [--druvo-handles N]"
            " [--kill-on OPERATION]...\n"
            "       vok-service --wait-for SERVICE...\n");
    return 2;
}

template <typename T>
std::optional<std::vector<T>> listOf(const std::string& text) {
    std::optional<std::vector<int64_t>> values = splitList(text);
    if (!values) return std::nullopt;
    return std::vector<T>(values->begin(), values->end());
}

std::optional<int32_t> int32Of(const std::string& text) {
    std::optional<int64_t> value = parseNumber(text);
    if (!value) return std::nullopt;
    return static_cast<int32_t>(*value);
}

bool registerService(Service service, const ndk::SpAIBinder& binder, ProcessSite& site) {
    std::string instance = host::device::instanceName(service);
    binder_exception_t added = AServiceManager_addService(binder.get(), instance.c_str());
    if (added != EX_NONE) {
        fprintf(stderr, "vok-service: addService(%s) = %d\n", instance.c_str(), added);
        return false;
    }
    site.notify({"registered"});
    return true;
}

class Requests {
  public:
    // Without a fake (an impostor) only register and idle apply.
    Requests(Service service, std::shared_ptr<FakeService> fake, ndk::SpAIBinder binder,
             ProcessSite& site)
        : kind(service), fake(std::move(fake)), binder(std::move(binder)), site(site) {}

    // The answer to one request; "no" for one that does not apply.
    Message handle(const Message& request) {
        Message no = {"no"};
        if (request.empty()) return no;
        const std::string& what = request[0];
        if (what == "idle" && request.size() == 1) {
            site.waitCallbacksSent();
            return ok();
        }
        if (what == "register") return registerService(kind, binder, site) ? ok() : no;
        if (fake == nullptr) return no;
        if (what == "answer" && request.size() >= 3) {
            std::optional<Answer> answer = answerOf(request);
            bool done = request[2] == "default" ? fake->resetAnswer(request[1])
                                                : answer && fake->setAnswer(request[1], *answer);
            return done ? ok() : no;
        }
        if (what == "nested" && request.size() == 2) {
            if (fake->service() == Service::Face) return no;
            fake->setNested(request[1] == "on");
            return ok();
        }
        if (what == "kill-on" && request.size() == 2) {
            site.armKillTrap(request[1]);
            return ok();
        }
        if (what == "druvo-capabilities" && request.size() == 2) {
            if (request[1] == "fail") {
                site.setDruvoCapabilities(std::nullopt);
                return ok();
            }
            auto types = listOf<int32_t>(request[1]);
            if (!types) return no;
            site.setDruvoCapabilities(std::move(types));
            return ok();
        }
        switch (fake->service()) {
            case Service::Ao:
                return ao(static_cast<FakeAo&>(*fake), request);
            case Service::Druvo:
                return druvo(static_cast<FakeDruvo&>(*fake), request);
            case Service::Motion:
                return motion(static_cast<FakeMotion&>(*fake), request);
            case Service::Face:
                return face(static_cast<FakeFace&>(*fake), request);
        }
        return no;
    }

  private:
    static Message ok(Message results = {}) {
        results.insert(results.begin(), "ok");
        return results;
    }

    static std::optional<Answer> answerOf(const Message& request) {
        if (request[2] == "fail") return Answer::fail();
        if (request.size() < 4) return std::nullopt;
        std::optional<int32_t> value = int32Of(request[3]);
        if (!value) return std::nullopt;
        if (request[2] == "value") return Answer::ok(*value);
        if (request[2] == "specific") return Answer::specific(*value);
        return std::nullopt;
    }

    static Message ao(FakeAo& fake, const Message& request) {
        const std::string& what = request[0];
        if (what == "ao-done" && request.size() == 4) {
            auto pipeline = int32Of(request[1]);
            auto value = int32Of(request[2]);
            if (!pipeline || !value) return {"no"};
            return ok({std::to_string(fake.done(*pipeline, *value, request[3]))});
        }
        if (what == "ao-error" && request.size() == 3) {
            auto pipeline = int32Of(request[1]);
            auto code = int32Of(request[2]);
            if (!pipeline || !code) return {"no"};
            return ok({std::to_string(fake.error(*pipeline, *code))});
        }
        if (what == "ao-listeners" && request.size() == 2) {
            auto pipeline = int32Of(request[1]);
            if (!pipeline) return {"no"};
            return ok(fake.listeners(*pipeline));
        }
        return {"no"};
    }

    static Message druvo(FakeDruvo& fake, const Message& request) {
        const std::string& what = request[0];
        if (what == "druvo-next-handle" && request.size() == 2) {
            auto handle = parseNumber(request[1]);
            if (!handle) return {"no"};
            fake.setNextHandle(*handle);
            return ok();
        }
        if (what == "druvo-event" && request.size() == 5) {
            auto type = int32Of(request[1]);
            auto code = int32Of(request[2]);
            auto ints = listOf<int32_t>(request[3]);
            auto longs = listOf<int64_t>(request[4]);
            if (!type || !code || !ints || !longs) return {"no"};
            return ok({std::to_string(fake.event(*type, *code, *ints, *longs))});
        }
        if (what == "druvo-clients") {
            Message out;
            for (const host::device::DruvoClient& client : fake.clients()) {
                out.push_back(std::to_string(client.handle));
                out.push_back(std::to_string(client.clientType));
                out.push_back(client.callback);
            }
            return ok(out);
        }
        return {"no"};
    }

    static Message motion(FakeMotion& fake, const Message& request) {
        const std::string& what = request[0];
        if (what == "motion-event" && request.size() == 3) {
            auto type = int32Of(request[1]);
            auto data = listOf<int32_t>(request[2]);
            if (!type || !data) return {"no"};
            return ok({std::to_string(fake.event(*type, *data))});
        }
        if (what == "motion-callbacks") return ok(fake.callbacks());
        return {"no"};
    }

    static Message face(FakeFace& fake, const Message& request) {
        if (request[0] != "face-commands") return {"no"};
        Message out;
        for (const auto& [code, bytes] : fake.commands()) {
            out.push_back(std::to_string(code));
            out.push_back(vok::realbinder::joinList(bytes));
        }
        return ok(out);
    }

    const Service kind;
    std::shared_ptr<FakeService> fake;
    const ndk::SpAIBinder binder;
    ProcessSite& site;
};

// Where the log lines go, for the whole process.
FILE* gLogFile = nullptr;

void logToFile(const struct __android_log_message* message) {
    static const char kLetters[] = "??VDIWEF";
    int priority = message->priority;
    fprintf(gLogFile, "%c/%s: %s\n", priority >= 0 && priority < 8 ? kLetters[priority] : '?',
            message->tag != nullptr ? message->tag : "",
            message->message != nullptr ? message->message : "");
    fflush(gLogFile);
}

void redirectLog() {
    const char* path = getenv("VOK_SERVICE_LOG");
    if (path == nullptr || *path == '\0') return;
    gLogFile = fopen(path, "ae");
    if (gLogFile != nullptr) __android_log_set_logger(logToFile);
}

int waitFor(int argc, char** argv) {
    for (int i = 2; i < argc; ++i) {
        std::optional<Service> service = host::device::parseService(argv[i]);
        if (!service) return usage("unknown service");
        std::string instance = host::device::instanceName(*service);
        // Told by servicemanager at the registration: nothing polls.
        AIBinder* found = AServiceManager_waitForService(instance.c_str());
        if (found == nullptr) return 1;
        AIBinder_decStrong(found);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--wait-for") == 0) return waitFor(argc, argv);
    if (argc < 2) return usage("no service");
    std::optional<Service> service = host::device::parseService(argv[1]);
    if (!service) return usage("unknown service");
    int requestFd = -1;
    int eventFd = -1;
    bool registered = true;
    bool impostor = false;
    std::optional<std::vector<int32_t>> capabilities = std::vector<int32_t>{1, 2, 3};
    int64_t handleStart = 1;
    std::vector<std::string> traps;
    for (int i = 2; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "--unregistered") {
            registered = false;
        } else if (option == "--impostor") {
            impostor = true;
        } else if (option == "--requests" && hasValue) {
            requestFd = int32Of(argv[++i]).value_or(-1);
        } else if (option == "--events" && hasValue) {
            eventFd = int32Of(argv[++i]).value_or(-1);
        } else if (option == "--druvo-capabilities" && hasValue) {
            std::string value = argv[++i];
            capabilities = value == "fail" ? std::nullopt : listOf<int32_t>(value);
            if (value != "fail" && !capabilities) return usage("bad capability list");
        } else if (option == "--druvo-handles" && hasValue) {
            std::optional<int64_t> start = parseNumber(argv[++i]);
            if (!start) return usage("bad handle");
            handleStart = *start;
        } else if (option == "--kill-on" && hasValue) {
            traps.push_back(argv[++i]);
        } else {
            return usage(("bad option " + option).c_str());
        }
    }

    redirectLog();
    auto site = std::make_shared<ProcessSite>(Channel(eventFd));
    site->setDruvoCapabilities(capabilities);
    site->setDruvoHandleStart(handleStart);
    for (const std::string& operation : traps) site->armKillTrap(operation);

    // Two binder threads, as a simulated service process has.
    ABinderProcess_setThreadPoolMaxThreadCount(1);
    ABinderProcess_startThreadPool();
    std::shared_ptr<FakeService> fake;
    ndk::SpAIBinder binder;
    if (impostor) {
        binder = host::device::internal::makeImpostorBinder();
    } else {
        fake = host::device::internal::makeFake(*service, site);
        binder = fake->binder();
    }
    if (registered && !registerService(*service, binder, *site)) return 1;

    if (requestFd < 0) {
        ABinderProcess_joinThreadPool();
        return 0;
    }
    Channel requests(requestFd);
    Requests handler(*service, fake, binder, *site);
    while (std::optional<Message> request = requests.receive()) {
        if (!requests.send(handler.handle(*request))) break;
    }
    // The supervisor is gone: so is the service, with no destructors run on binder threads.
    _exit(0);
}
