// core::RM: the record stores (byte images, their masks, reads on first use, write-back).
#include <cstring>
#include <map>
#include <string>

#include "base/Format.h"
#include "core/resources/RM.h"
#include "debug/Debug.h"
#include "platform/Clock.h"
#include "platform/DataInputStream.h"
#include "platform/RecordStore.h"

namespace core {

// Keeps named record stores as byte images in memory, with storeNames, stores and the bits of both
// masks sharing one index. initRMS has to run first, since the indexed accessors go through
// storeArray, which throws without it. getRMS fetches an image from the platform when its loaded
// bit is clear, setRMS marks it dirty if the content differs, and saveStore or flushRMS writes
// dirty images back. Reads and saves leave their outcome in lastRMSError, which getRMSError hands
// over and clears.
ArrayRef<String> RM::storeNames;
std::shared_ptr<Array<ByteArray>> RM::stores;
int32_t RM::rmsLoaded = 0;
int32_t RM::rmsDirty = 0;
int32_t RM::lastRMSError = 0;

namespace {

// A store index from 32 on has no mask bit.
int32_t maskBit(int32_t index) { return index >= 0 && index < 32 ? static_cast<int32_t>(1u << index) : 0; }

Array<ByteArray>& storeArray() {
    if (!RM::stores || !RM::storeNames) throw NullPointerException("record stores used before initRMS");
    return *RM::stores;
}

const String& nameOf(int32_t index) {
    storeArray();
    return (*RM::storeNames)[index];
}

bool sameContent(const ByteArray& a, const ByteArray& b) {
    // Null equals only null here; a null and an empty array differ, because saveStore deletes the
    // store for the first and writes a zero-length record for the second.
    if (!a || !b) return !a && !b;
    if (a->length() != b->length()) return false;
    return a->length() == 0 || std::memcmp(a->data(), b->data(), static_cast<std::size_t>(a->length())) == 0;
}

void logFailure(const char* what, const String& name, const std::exception& e) {
    debug::Debug::log(std::string("record store \"") + toUtf8(name) + "\": " + what + ": " + e.what());
}

void closeQuietly(const std::shared_ptr<platform::RecordStore>& rs) {
    if (!rs) return;
    try {
        rs->closeRecordStore();
    } catch (...) {
    }
}

// The write failure last reported per store: the same failure again is not reported again until
// a write of that store succeeded, so a store that cannot be written does not fill the log. The
// one place that rule is kept: the save's result tells its caller whether to report too.
std::map<std::string, std::string>& reportedWriteFailures() {
    static std::map<std::string, std::string> failures;
    return failures;
}

// Whether the failure is reported now.
bool writeFailed(const char* what, const String& name, const std::exception& e) {
    std::string& last = reportedWriteFailures()[toUtf8(name)];
    if (last == e.what()) return false;
    last = e.what();
    logFailure(what, name, e);
    return true;
}

// RM::writeRMSBytes: whether a failure was reported now.
bool writeStore(const String& name, const ByteArray& bytes) {
    RM::lastRMSError = RM::RMS_ERROR_NONE;
    if (!bytes) return false;
    bool reported = false;
    std::shared_ptr<platform::RecordStore> rs;
    try {
        rs = platform::RecordStore::openRecordStore(toUtf8(name), true);
        // A store keeps its image in one record: the first save adds it, and later saves overwrite
        // the first record the enumeration yields instead of adding another.
        if (rs->getNumRecords() == 0) {
            rs->addRecord(bytes, 0, bytes->length());
        } else {
            auto records = rs->enumerateRecords();
            int32_t id = records->nextRecordId();
            rs->setRecord(id, bytes, 0, bytes->length());
            records->destroy();
        }
        reportedWriteFailures().erase(toUtf8(name));
    } catch (const platform::RecordStoreFullException& e) {
        RM::lastRMSError = RM::RMS_ERROR_FULL;
        reported = writeFailed("write", name, e);
    } catch (const std::exception& e) {
        RM::lastRMSError = RM::RMS_ERROR_OTHER;
        reported = writeFailed("write", name, e);
    }
    // Outside the try, so the store is closed after a failed write as well, and a failing close
    // changes neither lastRMSError nor the result.
    closeQuietly(rs);
    return reported;
}

}  // namespace

void RM::initRMS(ArrayRef<String> names) {
    if (!names) throw NullPointerException("initRMS with no store names");
    storeNames = names;
    reportedWriteFailures().clear();
    stores = std::make_shared<Array<ByteArray>>(static_cast<std::size_t>(names->length()));
}

ByteArray RM::getRMSBytes(const String& name) {
    lastRMSError = RMS_ERROR_NONE;
    ByteArray result;
    std::shared_ptr<platform::RecordStore> rs;
    try {
        // The false flag asks not to create a missing store; that case ends as
        // RMS_ERROR_NOT_FOUND, as does an open store with no records, and neither is logged.
        rs = platform::RecordStore::openRecordStore(toUtf8(name), false);
        if (!rs || rs->getNumRecords() == 0)
            lastRMSError = RMS_ERROR_NOT_FOUND;
        else
            result = rs->getRecord(1);
    } catch (const platform::RecordStoreNotFoundException&) {
        lastRMSError = RMS_ERROR_NOT_FOUND;
    } catch (const platform::RecordStoreFullException& e) {
        lastRMSError = RMS_ERROR_FULL;
        logFailure("read", name, e);
    } catch (const std::exception& e) {
        lastRMSError = RMS_ERROR_OTHER;
        logFailure("read", name, e);
    }
    if (lastRMSError != RMS_ERROR_NONE) result.reset();
    closeQuietly(rs);
    return result;
}

void RM::writeRMSBytes(const String& name, ByteArray bytes) { writeStore(name, bytes); }

// The loaded bit is set only after a read without error, so a missing or unreadable store is asked
// for again on the next call. For index 3 the bit is 8. An image served from memory leaves
// lastRMSError as it was.
ByteArray RM::getRMS(int32_t index, bool markDirty) {
    Array<ByteArray>& images = storeArray();
    ByteArray& image = images[index];
    const int32_t bit = maskBit(index);
    if ((rmsLoaded & bit) == 0 || bit == 0) {
        image = getRMSBytes(nameOf(index));
        if (lastRMSError == RMS_ERROR_NONE) rmsLoaded |= bit;
    }
    // isDirty also wants the loaded bit, so marking a store whose read failed does not get it
    // saved until setRMS or a later read sets that bit.
    if (markDirty) rmsDirty |= bit;
    return image;
}

std::shared_ptr<platform::DataInputStream> RM::getRMS(int32_t index) {
    ByteArray image = getRMS(index, false);
    if (!image) return nullptr;
    return getDataInput(image);
}

IntArray RM::getRMSInts(int32_t index) {
    // An error left by an earlier operation on another store must not make this read fail.
    lastRMSError = RMS_ERROR_NONE;
    ByteArray image = getRMS(index, false);
    if (!image || lastRMSError != RMS_ERROR_NONE) return nullptr;
    // One to three bytes left over at the end are dropped: 10 bytes give 10 >> 2 = 2 ints.
    const int32_t n = image->length() >> 2;
    auto ints = newArray<int32_t>(static_cast<std::size_t>(n));
    const uint8_t* p = reinterpret_cast<const uint8_t*>(image->data());
    for (int32_t i = 0; i < n; i++, p += 4)
        (*ints)[i] = static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
                                          (uint32_t(p[2]) << 8) | uint32_t(p[3]));
    return ints;
}

void RM::setRMS(int32_t index, ByteArray bytes) {
    ByteArray& image = storeArray()[index];
    // Compared before the move below replaces the old image. Setting equal content again leaves
    // the dirty bit as it was, so an unsaved earlier change still gets saved.
    const bool changed = !sameContent(image, bytes);
    image = std::move(bytes);
    const int32_t bit = maskBit(index);
    // For a store with a mask bit the new image counts as loaded, so getRMS does not replace it
    // with the platform's record.
    rmsLoaded |= bit;
    if (changed) rmsDirty |= bit;
}

void RM::setRMS(int32_t index, IntArray ints) { setRMS(index, intsToBytes(ints)); }

void RM::setStoreDirty(int32_t index) {
    storeArray()[index];
    rmsDirty |= maskBit(index);
}

bool RM::isDirty(int32_t index) {
    storeArray()[index];
    const int32_t bit = maskBit(index);
    return bit != 0 && (rmsLoaded & bit) != 0 && (rmsDirty & bit) != 0;
}

// The dirty bit is cleared only when the save ended without error, so a failed store stays dirty
// and the next flush tries it again. A clean store returns an empty result and leaves lastRMSError
// alone.
RM::SaveResult RM::saveStore(int32_t index) {
    if (!isDirty(index)) return {};
    SaveResult result;
    const ByteArray& image = storeArray()[index];
    if (image) {
        result.newlyReported = writeStore(nameOf(index), image);
        if (lastRMSError == RMS_ERROR_NONE)
            debug::Debug::log(msg("store ", toUtf8(nameOf(index)), " saved ", image->length(),
                                  " bytes t=", platform::Clock::currentTimeMillis()));
    } else {
        // A null image means the store holds nothing: remove what the platform still keeps, so the
        // next start does not bring the old record back while this one counts as saved.
        lastRMSError = RMS_ERROR_NONE;
        try {
            platform::RecordStore::deleteRecordStore(toUtf8(nameOf(index)));
        } catch (const platform::RecordStoreNotFoundException&) {
        } catch (const std::exception& e) {
            lastRMSError = RMS_ERROR_OTHER;
            result.newlyReported = writeFailed("delete", nameOf(index), e);
        }
        if (lastRMSError == RMS_ERROR_NONE) reportedWriteFailures().erase(toUtf8(nameOf(index)));
    }
    if (lastRMSError == RMS_ERROR_NONE) rmsDirty &= ~maskBit(index);
    result.error = lastRMSError;
    return result;
}

// Does nothing before initRMS, where the indexed accessors throw. A platform failure in one store
// does not stop the others.
void RM::flushRMS() {
    if (!stores) return;
    for (int32_t i = 0; i < stores->length(); i++) saveStore(i);
}

// Clearing the dirty bit keeps a later flush from acting on the store, and clearing the loaded bit
// makes the next getRMS ask the platform again instead of answering from the emptied slot.
void RM::deleteRecordStore(int32_t index) {
    ByteArray& image = storeArray()[index];
    deleteStore(nameOf(index));
    image.reset();
    const int32_t bit = maskBit(index);
    rmsDirty &= ~bit;
    rmsLoaded &= ~bit;
}

bool RM::setAsideIfDamaged(int32_t index) {
    std::shared_ptr<platform::RecordStore> rs;
    try {
        rs = platform::RecordStore::openRecordStore(toUtf8(nameOf(index)), true);
    } catch (const std::exception&) {
    }
    closeQuietly(rs);
    return rs != nullptr;
}

void RM::deleteStore(const String& name) {
    if (name.empty()) return;
    try {
        platform::RecordStore::deleteRecordStore(toUtf8(name));
    } catch (const platform::RecordStoreNotFoundException&) {
    } catch (const std::exception& e) {
        logFailure("delete", name, e);
    }
}

// Reading the code also clears it, so a second call returns RMS_ERROR_NONE unless another
// operation failed in between.
int32_t RM::getRMSError() {
    int32_t e = lastRMSError;
    lastRMSError = RMS_ERROR_NONE;
    return e;
}

}  // namespace core
