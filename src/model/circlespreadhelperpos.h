#pragma once

namespace quillon {

// A circle's centre and size, kept for spreading items over circles. Nothing creates one yet.
struct CircleSpreadHelperPos {
    double cx = 0.0;
    double cy = 0.0;
    double size = 0.0;
};

}  // namespace quillon
