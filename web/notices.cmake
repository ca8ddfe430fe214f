# Writes the site's THIRD-PARTY-NOTICES.txt: Kestrow's licence, then the licence of each
# package the page bundles and of the piece pictures it shows.
# usage: cmake -DOUTPUT=FILE -DKESTROW_LICENSE=LICENSE -DNODE_MODULES=DIR -P notices.cmake
file(READ ${KESTROW_LICENSE} kestrow)
file(READ ${NODE_MODULES}/cm-chessboard/LICENSE board)
file(READ ${NODE_MODULES}/chess.js/LICENSE rules)
file(READ ${NODE_MODULES}/cm-chessboard/package.json board_package)
file(READ ${NODE_MODULES}/chess.js/package.json rules_package)
string(JSON board_version GET "${board_package}" version)
string(JSON rules_version GET "${rules_package}" version)
# The sprite's own header says where its pictures come from and under which licence.
file(READ ${NODE_MODULES}/cm-chessboard/assets/pieces/standard.svg pieces)
string(REGEX MATCH "<!--(.*)-->" pieces_header "${pieces}")
string(REGEX REPLACE "^<!--|-->$" "" pieces_header "${pieces_header}")
string(STRIP "${pieces_header}" pieces_header)
file(WRITE ${OUTPUT} "Kestrow's web page (index.html, page.js, kestrow.js, kestrow.wasm)

${kestrow}
======================================================================
page.js bundles cm-chessboard ${board_version} (MIT):

${board}
======================================================================
page.js bundles chess.js ${rules_version} (BSD-2-Clause):

${rules}
======================================================================
assets/ holds cm-chessboard's style sheets (MIT, as above) and its
piece pictures, assets/pieces/standard.svg:

${pieces_header}
")
