// The order in which the clients' process-wide objects are built when libVokAoClient.so is
// loaded: AO, face, camera always-on, motion. Unload destroys them in exactly the reverse order.
// Fixed by priority, not by the order in which the sources happen to be linked; objects of one
// client share a priority and so keep their order of declaration.
#pragma once

#define VOK_INIT_AO __attribute__((init_priority(1100)))
#define VOK_INIT_FACE __attribute__((init_priority(1200)))
#define VOK_INIT_DRUVO __attribute__((init_priority(1300)))
#define VOK_INIT_MOTION __attribute__((init_priority(1400)))
