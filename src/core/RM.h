#pragma once
// The resource manager: all statics.
#include <cstdint>

#include "core/Types.h"

namespace core {

class RM {
public:
    // ------------------------------------------------------------------ record stores
    // One byte image per store, read on first use and written back when changed. A store index
    // is the position of its name in the list given to initRMS.

    // Values of lastRMSError, returned and reset by getRMSError.
    static constexpr int32_t RMS_ERROR_NONE = 0;
    static constexpr int32_t RMS_ERROR_NOT_FOUND = 1;  // missing or empty store (reads)
    static constexpr int32_t RMS_ERROR_FULL = 2;
    static constexpr int32_t RMS_ERROR_OTHER = 3;

    static ArrayRef<String> storeNames;
    static std::shared_ptr<Array<ByteArray>> stores;
    static int32_t rmsLoaded;  // bit i: stores[i] holds store i's image
    static int32_t rmsDirty;   // bit i: that image differs from the platform store
    static int32_t lastRMSError;

    static void initRMS(ArrayRef<String> names);
    static ByteArray getRMS(int32_t index, bool markDirty);
    static IntArray getRMSInts(int32_t index);
    static void setRMS(int32_t index, ByteArray bytes);
    static void setRMS(int32_t index, IntArray ints);
    static void setStoreDirty(int32_t index);
    static bool isDirty(int32_t index);
    static void saveStore(int32_t index);
    static void flushRMS();
    static void deleteRecordStore(int32_t index);
    // An empty name stands for none: nothing happens.
    static void deleteStore(const String& name);
    static int32_t getRMSError();
    static ByteArray getRMSBytes(const String& name);
    static void writeRMSBytes(const String& name, ByteArray bytes);
    // ------------------------------------------------------------------ end of record stores
};

}  // namespace core
