// A library that pauses with the ordinary usleep(), as the client library does.
#include <unistd.h>

extern "C" __attribute__((visibility("default"))) int vokPauseProbe(useconds_t micros) {
    return usleep(micros);
}
