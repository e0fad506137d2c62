#pragma once

#include <QByteArray>

#include <vector>

namespace quillon {

// The pictures of the seed project, made the same way every time, so that the design fuzzer's
// store holds the pictures the seeds name (the ids are the MD5 of these bytes).
std::vector<QByteArray> fuzzTilePictures();
QByteArray fuzzMainPicture();

}  // namespace quillon
