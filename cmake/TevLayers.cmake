# The library's layers (docs/architecture.md): one target per folder of src/, linked to the
# layers it uses and no others. Sources include a layer's headers as "<layer>/Name.h"; the
# folder that makes that name resolve is one of the layer's own, holding nothing but a link to
# src/<layer>, so a file can include a layer's headers only when its target links that layer.
set(TEV_LAYER_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/layers)

# tev_add_layer(<layer> STATIC|OBJECT <sources>...): the target tev_<layer>.
function(tev_add_layer layer type)
  set(root ${TEV_LAYER_INCLUDE_ROOT}/${layer})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${layer} ${root}/${layer} SYMBOLIC)
  add_library(tev_${layer} ${type} ${ARGN})
  target_include_directories(tev_${layer} PUBLIC ${root})
  tev_enable_warnings(tev_${layer})
endfunction()
