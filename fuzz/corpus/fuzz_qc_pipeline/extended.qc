1// Read in extended mode: LF line ends, trailing comments, nested groups, a macro.
$modelname "props/crate.mdl"
$body "body" "crate_ref" // the mesh
$attachment "lid" "ValveBiped.Bip01_L_Hand" 1 2 3 rotate 0 90 0 // note
$definemacro spin name \\
$sequence $name$ "$name$" \\
  fps 30
$keyvalues {
	"prop_data" {
		base	Wood // kind
		{ event 1 }
	}
}
$sequence "tap" "tap_blend1" "tap_blend2" blend X 0 1 { event 5 }
$include "parts"
$collisionmodel "crate_phys" {
	$mass 2
}