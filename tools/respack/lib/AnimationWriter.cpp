/*
 * Turns a move's channels into the bytes of an animation resource. writeAnimation writes the
 * header, then takes the channels in order and has checkChannel pass each one before its bytes are
 * added. A bad channel throws and the half-filled buffer is dropped, so a caller gets a whole
 * resource or none.
 */
#include "AnimationWriter.h"

#include <bit>
#include <cmath>

#include "Entry.h"

namespace respack {

namespace {

// Writes the float's bit pattern as an integer, not its rounded value: 1.0f goes out as
// 0x3F800000.
void f32(ByteWriter& out, float v) { out.i32(std::bit_cast<int32_t>(v)); }

void checkChannel(const AnimationChannelData& c, std::size_t index) {
    const std::string what = "channel " + std::to_string(index) + " (\"" + c.target + "\")";
    // 65535 is the most that the 16-bit length in front of the name can hold.
    if (c.target.empty() || c.target.size() > 65535) throw Error(what + ": target name empty or too long");
    for (unsigned char ch : c.target)
        if (ch == 0 || ch > 0x7F) throw Error(what + ": target name is not plain ASCII");
    if (c.kind != 0 && c.kind != 1) throw Error(what + ": kind " + std::to_string(c.kind));
    if (c.times.empty()) throw Error(what + ": no keys");
    const std::size_t comps = c.kind == 1 ? 4 : 3;
    if (c.values.size() != c.times.size() * comps)
        throw Error(what + ": " + std::to_string(c.values.size()) + " values for " +
                    std::to_string(c.times.size()) + " keys");
    for (std::size_t k = 0; k < c.times.size(); ++k) {
        // Equal neighbouring times pass; only a step back is refused.
        if (!std::isfinite(c.times[k]) || (k > 0 && c.times[k] < c.times[k - 1]))
            throw Error(what + ": key " + std::to_string(k) + " time is not finite or goes back");
    }
    for (float v : c.values)
        if (!std::isfinite(v)) throw Error(what + ": value not finite");
    if (c.kind == 1)
        for (std::size_t k = 0; k < c.times.size(); ++k) {
            const float* q = &c.values[k * 4];
            const double len2 =
                double(q[0]) * q[0] + double(q[1]) * q[1] + double(q[2]) * q[2] + double(q[3]) * q[3];
            // The tolerance is on the squared length, so the length itself may be off by about
            // 0.00005.
            if (std::abs(len2 - 1.0) > 1e-4)
                throw Error(what + ": key " + std::to_string(k) + " is not a unit quaternion");
            if (k > 0) {
                const float* p = &c.values[(k - 1) * 4];
                // A negative dot product marks opposite hemispheres: (1, 0, 0, 0) followed by (-1,
                // 0, 0, 0) gives -1 and is refused, though both are the same rotation.
                if (p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3] < 0.0f)
                    throw Error(what + ": keys " + std::to_string(k - 1) + " and " + std::to_string(k) +
                                " lie in opposite hemispheres");
            }
        }
}

}  // namespace

std::vector<uint8_t> writeAnimation(const AnimationData& a) {
    if (!std::isfinite(a.duration) || a.duration < 0.0f)
        throw Error("animation duration is negative or not finite");
    ByteWriter out;
    out.i32(static_cast<int32_t>(a.channels.size()));
    f32(out, a.duration);
    for (std::size_t i = 0; i < a.channels.size(); ++i) {
        const auto& c = a.channels[i];
        checkChannel(c, i);
        out.u16(static_cast<int>(c.target.size()));
        for (unsigned char ch : c.target) out.u8(ch);
        out.i32(c.kind);
        out.i32(static_cast<int32_t>(c.times.size()));
        for (float t : c.times) f32(out, t);
        for (float v : c.values) f32(out, v);
    }
    return out.take();
}

}  // namespace respack
