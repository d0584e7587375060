#pragma once

#include "geometry/model_context.hpp"
#include "vrd/vrd.hpp"

namespace ambimod {

/// The helper bones of the mirrored model. Names take the other side's in their short form when
/// that bone exists (a short name matches a bone named so without a '.', or one whose name ends
/// in '.' and the name; letter case ignored); an aim at an attachment keeps its name. Values
/// follow the frames of the bones they lie in (`model`'s reflections, F_z for a bone it does not
/// have), with p the helper's parent, h the helper, q the control's parent, c the control and b
/// an aiming bone: a trigger's control angles F_q·T·F_c, its helper angles F_p·A·F_h, its
/// position F_p·P; positions F_p·v; aim and up vectors F_b·v; a rotate axis F_p·R·F_p; a joint
/// orient F_h·J·F_h. The compiler carries `<basepos>`, `<rotateaxis>` and `<jointorient>` from
/// helper to helper: every helper gets an explicit `<basepos>` with the position in force (once
/// one is), and its `<rotateaxis>` and `<jointorient>` when they or the ones written before are
/// not zero, mirrored with its own frames. When `model` knows no bones (a file mirrored alone),
/// every name with a side takes the other and every bone reverses z. Warnings (a name that is no
/// bone of the model, a `<display>` distance between frames that mirror differently) are logged.
VrdFile mirror_vrd(const VrdFile& file, const ModelContext& model);

}  // namespace ambimod
