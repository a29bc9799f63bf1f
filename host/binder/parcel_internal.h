// What the rest of the layer takes from the parcels and statuses: the interface token of a user
// transaction, and libbinder_ndk's pruning of statuses and exceptions.
#pragma once

#include <android/binder_parcel.h>
#include <android/binder_status.h>

#include <string>

namespace host::binder {

// ---- parcel.cpp ----
// The header libbinder writes in front of every user transaction's data: the strict-mode policy,
// the work source, the vendor partition's 'VNDR' header and the descriptor as UTF-16.
binder_status_t writeInterfaceToken(AParcel* parcel, const std::string& descriptor);
// Reads that header at the parcel's position, as the receiving object does before its
// onTransact: false when the header or the descriptor differ.
bool enforceInterface(const AParcel* parcel, const std::string& descriptor);

// ---- status.cpp ----
// Any value outside the NDK's list becomes STATUS_UNKNOWN_ERROR.
binder_status_t pruneStatus(binder_status_t status);
// Any value outside the NDK's list becomes EX_TRANSACTION_FAILED.
binder_exception_t pruneException(int32_t exception);

}  // namespace host::binder
