#pragma once

namespace quillon {

// Why a format reader could not give a picture; the decoder words the message.
enum class PictureProblem {
    None,
    // Cut off, damaged data, or not what its format says.
    Damaged,
    // A side beyond what the format's library decodes.
    TooLarge,
    // Its decoding would need more memory than is given to one picture.
    NeedsTooMuchMemory,
    // A variant of its format that is not read.
    Unsupported,
    // A lossless JPEG, which libjpeg does not decode.
    Lossless,
};

}  // namespace quillon
