0// First-person pistol held in the right hand, with the left hand supporting it.
$modelname "weapons/v_pistol.mdl"
$cdmaterials "models/weapons/v_pistol"
$body "hands" "hands_ref.smd"
$bodygroup "silencer"
{
    blank
    studio "silencer_ref.smd"
}
$collisionmodel "pistol_phys" {
    $mass 2
}
$bonemerge "ValveBiped.Bip01_R_Hand"
$attachment "muzzle" "ValveBiped.Bip01_R_Hand" 12 1.5 3 rotate 0 10 0
$attachment "eject" "ValveBiped.weapon_bone" 2 0.5 1
$include "sequences.qci"
