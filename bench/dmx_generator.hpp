#pragma once

#include <cstddef>
#include <string>

namespace ambimod::bench {

/// A binary DMX model (version 5, model format 18) of about `target_bytes`: a 53-joint skeleton,
/// skinned meshes of 20,000 vertices each (positions, normals, texture coordinates, joint
/// weights, the index arrays and triangle faces) taking about 70 % of the bytes, and an animation
/// of every joint's position and orientation keys taking the rest. Seeded, so every machine
/// generates the same bytes.
std::string generate_dmx_model(std::size_t target_bytes);

}  // namespace ambimod::bench
