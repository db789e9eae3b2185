# SPDX-License-Identifier: MIT
# With TARN_SANITIZE every target of the tree is built and linked with ASan and UBSan,
# and a sanitizer report fails the test that triggered it.
if(TARN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
