# Writes the web page's service worker (cmake -DWEB_DIR=... -DTEMPLATE=... -P this file) once the
# page's folder is complete: the files it keeps, and a version made from their hashes.
set(kept index.html mancala.js mancala.wasm mancala.data mqtt.min.js manifest.webmanifest icon-192.png
    icon-512.png)
set(hashes "")
set(names "")
foreach(name ${kept})
    file(SHA256 ${WEB_DIR}/${name} hash)
    string(APPEND hashes "${name} ${hash}\n")
    list(APPEND names "\"${name}\"")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING ${version} 0 16 MANCALA_WEB_VERSION)
list(JOIN names ", " MANCALA_WEB_FILES)
configure_file(${TEMPLATE} ${WEB_DIR}/sw.js @ONLY)
