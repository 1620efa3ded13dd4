// PNG decoding of outside bytes: any input decodes or is refused, never read out of bounds, and a
// decoded image can be drawn. The input is also tried behind a PNG signature, so the fuzzer
// reaches the chunks quickly.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Image.h"

namespace {
void decodeAndDraw(const uint8_t* data, size_t size) {
    auto image = platform::Image::createImage(data, size);
    if (!image) return;
    auto target = platform::Image::createImage(16, 16);
    target->getGraphics()->drawImage(image, -3, -3, 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    decodeAndDraw(data, size);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<uint8_t> signed_(kSignature, kSignature + 8);
    signed_.insert(signed_.end(), data, data + size);
    decodeAndDraw(signed_.data(), signed_.size());
    return 0;
}
