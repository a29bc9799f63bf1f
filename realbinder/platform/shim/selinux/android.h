// Android's additions to libselinux. servicemanager includes it; the calls it declares are made
// only on Android (__ANDROID__), where SELinux decides each look-up and registration.
#pragma once
