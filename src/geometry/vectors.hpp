#pragma once

namespace ambimod {

/// A position, a direction or three angles, in 32-bit floats.
struct Vec3 {
    float x = 0, y = 0, z = 0;
};

/// One of the three axes of a frame; as the reflection of a bone's frame, the axis it reverses.
enum class Axis : unsigned char { x, y, z };

/// Texture coordinates.
struct Uv {
    float u = 0, v = 0;
};

}  // namespace ambimod
