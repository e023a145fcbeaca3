#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Condora developers
# Builds the station (and the examiner's console, when the checkout has it) for
# 64-bit Windows on a Debian 12 machine, and packs them with everything they
# load into dist/condora-windows-x86_64.zip.
#
#   scripts/build-windows.sh            build what is missing, then the zip
#   scripts/build-windows.sh --wine     the same, then under Wine: the unit
#                                       tests, and the station from the zip
#                                       on Xvfb, screenshotted, with one
#                                       chronoscope run driven over its
#                                       examiner link (dist/wine/)
#
# Qt 6.4.2 is cross-compiled once from Debian's source packages into a cache
# outside the checkout (CONDORA_WINDOWS_CACHE, by default
# ~/.cache/condora-windows) and reused on later runs; the host tools (moc, rcc,
# uic, qsb) are Debian's own of the same version. Each cached part is rebuilt
# only when the options it was built with change. CONDORA_WINDOWS_JOBS sets the
# parallel jobs (8 by default: the machine may be shared).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${CONDORA_WINDOWS_CACHE:-$HOME/.cache/condora-windows}
jobs=${CONDORA_WINDOWS_JOBS:-8}
triple=x86_64-w64-mingw32
qt_version=6.4.2
src=$cache/src
prefix=$cache/win64 # Qt, SQLite and GoogleTest built for Windows
build=$cache/build
host_cmake=/usr/lib/x86_64-linux-gnu/cmake
toolchain=$cache/mingw-w64-x86_64.cmake
# Qt modules that Debian's archive may not serve (Svg, Charts) are built from
# the Qt project's release tarballs put here.
qt_sources=${CONDORA_QT_SOURCES:-$cache/qt-sources}
run_wine=0

for arg in "$@"; do
  case $arg in
    --wine) run_wine=1 ;;
    *)
      echo "usage: $0 [--wine]" >&2
      exit 2
      ;;
  esac
done

say() { printf '\n== %s (%s)\n' "$*" "$(date -u +%H:%M:%S)"; }

# --- What this machine needs --------------------------------------------------

install_packages() {
  local wanted=(g++-mingw-w64-x86-64-posix mingw-w64-tools cmake ninja-build tcl zip
    dpkg-dev qt6-base-dev qt6-base-dev-tools qt6-shadertools-dev qt6-shader-baker
    googletest wine wine64 xz-utils nsis qt6-translations-l10n)
  ((run_wine)) && wanted+=(xvfb xdotool imagemagick openbox python3 fonts-liberation2
    fonts-dejavu-core)
  local missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
      missing+=("$p")
  done
  if ((${#missing[@]})); then
    say "Installing ${missing[*]}"
    apt-get -o DPkg::Lock::Timeout=900 update -q
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
      "${missing[@]}"
  fi
}

# apt-get source needs a deb-src entry for the suite the machine runs.
ensure_deb_src() {
  if grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  say "Adding Debian's source packages to apt"
  local suite
  # shellcheck source=/dev/null
  suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
  cat >/etc/apt/sources.list.d/condora-deb-src.sources <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  apt-get -o DPkg::Lock::Timeout=900 update -q
}

# fetch_source PACKAGE DIRECTORY: unpacks the upstream tarball of a Debian
# source package into $src/DIRECTORY. Returns 1 when the archive does not have
# it, so an optional module can be left out with a clear message.
fetch_source() {
  local package=$1 dir=$2
  [[ -d $src/$dir ]] && return 0
  mkdir -p "$src"
  (cd "$src" && apt-get source -q --download-only "$package") || return 1
  local orig='' candidate
  # The upstream tarball, not the documentation one (-www) some packages add.
  for candidate in "$src/${package}"_*.orig.tar.*; do
    if [[ -e $candidate && $candidate != *-www.* ]]; then
      orig=$candidate
      break
    fi
  done
  [[ -n $orig ]] || return 1
  tar -C "$src" -xf "$orig"
  [[ -d $src/$dir ]]
}

# stamp_matches NAME TEXT: whether part NAME was built with exactly TEXT (its
# options); the stamp is written only once the part is installed.
stamp_matches() { [[ -f $prefix/.stamps/$1 && $(cat "$prefix/.stamps/$1") == "$2" ]]; }
write_stamp() { mkdir -p "$prefix/.stamps" && printf '%s' "$2" >"$prefix/.stamps/$1"; }

# --- SQLite (Debian's Qt sources leave the bundled copy out) -------------------

build_sqlite() {
  # The options Qt's SQL driver needs (column metadata) and that the console
  # may use (full-text search, JSON); no loading of extensions.
  local defines=(-DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA -DSQLITE_ENABLE_FTS5
    -DSQLITE_ENABLE_JSON1 -DSQLITE_OMIT_LOAD_EXTENSION)
  local options="sqlite 3.40.1 static ${defines[*]}"
  stamp_matches sqlite "$options" && return
  say "SQLite for Windows"
  fetch_source sqlite3 sqlite3-3.40.1
  local work=$build/sqlite
  rm -rf "$work" && mkdir -p "$work"
  # The amalgamation (one sqlite3.c) is generated on the host with tclsh.
  (cd "$work" && "$src/sqlite3-3.40.1/configure" --quiet >/dev/null && make -s sqlite3.c)
  mkdir -p "$prefix/include" "$prefix/lib"
  "$triple-gcc-posix" -O2 "${defines[@]}" -c "$work/sqlite3.c" -o "$work/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  "$triple-ar" rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$work/sqlite3.h" "$work/sqlite3ext.h" "$prefix/include/"
  write_stamp sqlite "$options"
}

# --- OpenSSL (Qt's TLS back end for the secured examiner link) ---------------

# Schannel, Windows' own TLS, has no pre-shared keys in Qt 6.4: the link needs
# Qt's OpenSSL back end, and OpenSSL itself, built from Debian's source package
# with Debian's patches (its security fixes among them). Only the two DLLs and
# what Qt builds against are made: no command-line tool, no tests, no
# documentation, no loadable modules.
build_openssl() {
  local dsc version
  # The version apt-get source fetches, read from the package lists alone, so
  # that a cached build is recognised without the network.
  dsc=$(apt-get source -q --print-uris openssl | sed -n "s/^'[^']*' \(openssl_[^ ]*\.dsc\) .*/\1/p")
  if [[ -z $dsc ]]; then
    echo "error: apt-get source does not know the package openssl" >&2
    return 1
  fi
  version=${dsc#openssl_}
  version=${version%.dsc}
  # OpenSSL reads its configuration, engines and modules from folders named
  # when it is built; on Windows a folder of this machine's (its prefix) would
  # be one that any user may create. It reads no configuration, loads no
  # module, and the folders it names are where only an administrator writes.
  local ssl_dir='C:/Program Files/Condora/ssl'
  local configure=(mingw64 shared no-tests no-module no-autoload-config --prefix="$prefix"
    --libdir=lib "CC=$triple-gcc-posix" "AR=$triple-ar" "RANLIB=$triple-ranlib"
    "RC=$triple-windres")
  # Given to make: Configure would take a Windows path for a relative one.
  local dirs=("OPENSSLDIR=$ssl_dir" "ENGINESDIR=$ssl_dir/engines" "MODULESDIR=$ssl_dir/modules")
  local options="openssl $version ${configure[*]} ${dirs[*]}"
  stamp_matches openssl "$options" && return
  say "OpenSSL $version for Windows"
  local tree=$src/openssl-$version
  if [[ ! -d $tree ]]; then
    mkdir -p "$src"
    (cd "$src" && apt-get source -q --download-only openssl)
    rm -rf "$tree.partial"
    dpkg-source -x "$src/$dsc" "$tree.partial" >/dev/null
    mv "$tree.partial" "$tree"
  fi
  local work=$build/openssl
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && "$tree/Configure" "${configure[@]}" >configure.log)
  make -C "$work" -s -j "$jobs" "${dirs[@]}" build_libs >/dev/null
  make -C "$work" -s "${dirs[@]}" install_dev >/dev/null
  # Its licence (Apache 2.0) goes with the DLLs.
  mkdir -p "$prefix/share/licenses/openssl"
  cp "$tree/LICENSE.txt" "$prefix/share/licenses/openssl/"
  write_stamp openssl "$options"
}

# --- Qt ---------------------------------------------------------------------

# Everything else is left to Qt's defaults for Windows: the Windows platform
# plugin, bundled zlib, libpng, libjpeg, PCRE2, FreeType and HarfBuzz. TLS has
# two back ends: Schannel, Windows' own, and OpenSSL for the examiner link's
# pre-shared key. Its plugin is linked to the OpenSSL DLLs built above rather
# than loading them when first asked: Windows finds them as it finds Qt's own
# DLLs, in the programs' folder first, they are packed as the plugin's
# dependencies, and a missing one shows as the plugin failing to load. Debian's sources leave out the Wintab header that tablet input
# needs on Windows: tablet events are switched off (no test reads a tablet).
qtbase_options=(
  -DBUILD_SHARED_LIBS=ON
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_openssl=ON -DFEATURE_openssl_linked=ON
  -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON
  -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF
  -DFEATURE_sql_ibase=OFF -DFEATURE_sql_oci=OFF -DFEATURE_sql_db2=OFF
  -DFEATURE_printsupport=ON -DFEATURE_testlib=ON
  -DFEATURE_tabletevent=OFF
  # A DLL carries no symbol versions: no linker version script, so the DLLs
  # export just what their code marks for export, as with Windows' own linker.
  -DTEST_ld_version_script=OFF
)

# build_qt_module NAME SOURCE_DIR [cmake options...]
build_qt_module() {
  local name=$1 dir=$2
  shift 2
  local options
  options="qt $qt_version $name $* $(md5sum <"$toolchain" | cut -c1-12)"
  stamp_matches "$name" "$options" && return
  say "Qt $name for Windows"
  local work=$build/$name
  # A build that was cut short goes on where it stopped; one made with other
  # options starts afresh.
  [[ -f $prefix/.stamps/$name ]] && rm -rf "$work"
  if [[ $name == qtbase ]]; then
    cmake -S "$src/$dir" -B "$work" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCONDORA_WINDOWS_PREFIX="$prefix" \
      -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
      -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.a" \
      -DOPENSSL_ROOT_DIR="$prefix" \
      "$@"
  else
    "$prefix/bin/qt-cmake" -S "$src/$dir" -B "$work" -G Ninja \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "$@"
  fi
  cmake --build "$work" --parallel "$jobs"
  cmake --install "$work"
  write_stamp "$name" "$options"
}

build_qt() {
  fetch_source qt6-base qtbase-everywhere-src-$qt_version
  build_qt_module qtbase qtbase-everywhere-src-$qt_version "${qtbase_options[@]}"
  # Multimedia compiles its video shaders with Qt's shader tools: their
  # library for Windows, and Debian's qsb on the host.
  fetch_source qt6-shadertools qtshadertools-everywhere-src-$qt_version
  build_qt_module qtshadertools qtshadertools-everywhere-src-$qt_version
  fetch_source qt6-multimedia qtmultimedia-everywhere-src-$qt_version
  # Qt looks for the Media Foundation libraries by their capitalised Windows
  # names; MinGW's are lower case. Without them there is no Windows audio.
  local lib=/usr/$triple/lib wmf=() name
  for name in MF MFUUID MFPLAT MFCORE PROPSYS; do
    wmf+=("-DWMF_${name}_LIBRARY=$lib/lib${name,,}.a")
  done
  # Its Windows sources name some headers with capitals that MinGW's
  # lower-case headers (on a case-sensitive disk) do not have.
  local aliases=$prefix/include/mingw-case-aliases header
  mkdir -p "$aliases"
  for header in Dbt Functiondiscoverykeys_devpkey InitGuid Mferror Mfidl Mfreadwrite Wmcodecdsp; do
    printf '#include <%s.h>\n' "${header,,}" >"$aliases/$header.h"
  done
  printf '#include <QtCore/qurl.h>\n' >"$aliases/QUrl.h"
  build_qt_module qtmultimedia qtmultimedia-everywhere-src-$qt_version "${wmf[@]}" \
    "-DCMAKE_CXX_FLAGS=-idirafter $aliases"
  # Svg (icons drawn in SVG) and Charts (the console's plots): the station
  # needs neither, the console both.
  local module
  for module in svg charts; do
    if fetch_module_source "$module"; then
      build_qt_module qt$module qt$module-everywhere-src-$qt_version
    else
      echo "warning: no source of Qt $module $qt_version; Qt$module and the console are" \
        "left out (put qt$module-everywhere-src-$qt_version.tar.xz in $qt_sources)" >&2
    fi
  done
}

# fetch_module_source MODULE: unpacks Qt MODULE's source into
# $src/qtMODULE-everywhere-src-VERSION, from the Qt project's release tarball
# in $qt_sources when it is there, else from Debian's source package. Says which
# one it used; returns 1 when neither is available.
fetch_module_source() {
  local module=$1 dir=qt$1-everywhere-src-$qt_version
  local tarball=$qt_sources/$dir.tar.xz
  if [[ -d $src/$dir ]]; then
    echo "Qt $module: the source unpacked earlier in $src/$dir ($(cat "$src/$dir/.condora-origin" 2>/dev/null || echo unknown origin))"
  elif [[ -f $tarball ]]; then
    mkdir -p "$src"
    rm -rf "$src/$dir.partial" && mkdir -p "$src/$dir.partial"
    tar -C "$src/$dir.partial" -xJf "$tarball"
    if [[ ! -d $src/$dir.partial/$dir ]]; then
      echo "error: $tarball does not unpack to $dir/" >&2
      rm -rf "$src/$dir.partial"
      return 1
    fi
    printf '%s (sha256 %s)\n' "$tarball" "$(sha256sum <"$tarball" | cut -c1-16)" \
      >"$src/$dir.partial/$dir/.condora-origin"
    mv "$src/$dir.partial/$dir" "$src/$dir"
    rm -rf "$src/$dir.partial"
    echo "Qt $module: source from $tarball"
  elif fetch_source "qt6-$module" "$dir"; then
    echo "Debian source package qt6-$module" >"$src/$dir/.condora-origin"
    echo "Qt $module: source from Debian's package qt6-$module"
  else
    return 1
  fi
  # The tree must be the version of the rest of Qt: a module of another
  # release does not build against it, or builds something subtly wrong.
  local version
  version=$(sed -n 's/^set(QT_REPO_MODULE_VERSION "\(.*\)")$/\1/p' "$src/$dir/.cmake.conf" 2>/dev/null)
  if [[ $version != "$qt_version" ]]; then
    echo "error: $src/$dir is Qt $module ${version:-of unknown version}, not $qt_version" >&2
    return 1
  fi
}

# Qt's own texts in French (the buttons of its boxes, its file and print
# dialogs): Debian's catalogue of the same Qt release, which is the same file
# on every system. Put where Qt looks for it, below its prefix.
qt_translations=/usr/share/qt6/translations
install_translations() {
  local version
  version=$(dpkg-query -W -f='${Version}' qt6-translations-l10n)
  if [[ $version != "$qt_version"* ]]; then
    echo "error: qt6-translations-l10n is $version, not Qt $qt_version" >&2
    return 1
  fi
  mkdir -p "$prefix/translations"
  cp "$qt_translations/qtbase_fr.qm" "$prefix/translations/"
}

# --- GoogleTest, for the unit tests run under Wine ----------------------------

build_gtest() {
  local options
  options="gtest $(dpkg-query -W -f='${Version}' googletest) $(md5sum <"$toolchain" | cut -c1-12)"
  stamp_matches gtest "$options" && return
  say "GoogleTest for Windows"
  local work=$build/gtest
  rm -rf "$work"
  cmake -S /usr/src/googletest -B "$work" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCONDORA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF
  cmake --build "$work" --parallel "$jobs"
  cmake --install "$work"
  write_stamp gtest "$options"
}

# --- The programs ------------------------------------------------------------

build_programs() {
  say "Condora for Windows"
  programs_build=$root/build-windows
  cmake -S "$root" -B "$programs_build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/scripts/mingw-w64-x86_64.cmake" \
    -DCONDORA_WINDOWS_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCONDORA_TESTS=ON
  cmake --build "$programs_build" --parallel "$jobs"
}

# --- The zip ----------------------------------------------------------------

# Folders where a DLL that a program or plugin names may be found; DLLs found
# in none of them are Windows' own.
dll_dirs() {
  printf '%s\n' "$prefix/bin" "/usr/lib/gcc/$triple/12-posix" "/usr/$triple/lib"
}

# copy_dependencies FILE DEST: copies into DEST every DLL that FILE needs,
# directly or through another, except those of Windows itself.
copy_dependencies() {
  local file=$1 dest=$2 dll dir found
  while read -r dll; do
    [[ -e $dest/$dll ]] && continue
    found=
    while read -r dir; do
      if [[ -e $dir/$dll ]]; then
        found=$dir/$dll
        break
      fi
    done < <(dll_dirs)
    [[ -n $found ]] || continue
    cp "$found" "$dest/$dll"
    copy_dependencies "$found" "$dest"
  done < <("$triple-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
}

make_zip() {
  say "dist/condora-windows-x86_64.zip"
  local stage=$build/dist/condora
  rm -rf "$build/dist" && mkdir -p "$stage"
  local programs=("$programs_build/condora.exe")
  [[ -e $programs_build/condora-console.exe ]] && programs+=("$programs_build/condora-console.exe")
  cp "${programs[@]}" "$stage/"
  # The plugins the programs load: the Windows platform and its style, the
  # image formats (the VCM pictures are JPEG, the console's icons SVG), the
  # SVG icon engine, the sound back end, the SQL driver, the printer back end
  # (the console's report), the network information and TLS back ends.
  local plugin_dirs=(platforms styles imageformats iconengines multimedia sqldrivers printsupport
    networkinformation tls)
  local d
  for d in "${plugin_dirs[@]}"; do
    [[ -d $prefix/plugins/$d ]] || continue
    mkdir -p "$stage/$d"
    cp "$prefix/plugins/$d"/*.dll "$stage/$d/"
  done
  rm -f "$stage/platforms/qoffscreen.dll" "$stage/platforms/qminimal.dll" \
    "$stage/platforms/qdirect2d.dll"
  local f
  for f in "$stage"/*.exe "$stage"/*/*.dll; do
    copy_dependencies "$f" "$stage"
  done
  "$triple-strip" --strip-unneeded "$stage"/*.exe "$stage"/*.dll "$stage"/*/*.dll
  # Qt's French, found through qt.conf: Qt's paths start at the programs'
  # folder (plugins are looked for there in any case).
  mkdir -p "$stage/translations"
  cp "$prefix/translations/qtbase_fr.qm" "$stage/translations/"
  printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' \
    >"$stage/qt.conf"
  cp "$prefix/share/licenses/openssl/LICENSE.txt" "$stage/LICENSE-OpenSSL.txt"
  cp -r "$root/sound" "$stage/sound"
  mkdir -p "$stage/img"
  cp -r "$root/img/vcm" "$stage/img/vcm"
  mkdir -p "$root/dist"
  rm -f "$root/dist/condora-windows-x86_64.zip"
  (cd "$build/dist" && zip -q -r -X "$root/dist/condora-windows-x86_64.zip" condora)
  echo "dist/condora-windows-x86_64.zip: $(du -h "$root/dist/condora-windows-x86_64.zip" | cut -f1)," \
    "$(find "$stage" -type f | wc -l) files"
}

# --- The installer ------------------------------------------------------------

project_version() { sed -n 's/^project(condora VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt"; }

# Made from the zip's folder: the installer puts in exactly those files, and
# its uninstaller takes away exactly those (the lists are written here, one
# line per file and folder), so nothing the programs or the centre wrote is
# removed.
# shellcheck disable=SC2016 # $INSTDIR is the installer's variable
make_installer() {
  local stage=$build/dist/condora version version4 out lists=$build/installer dir file
  version=$(project_version)
  version4=$version
  while [[ $version4 =~ ^[0-9]+(\.[0-9]+){0,2}$ ]]; do version4+=.0; done
  out=$root/dist/condora-setup-$version-x86_64.exe
  say "dist/${out##*/}"
  rm -rf "$lists" && mkdir -p "$lists"
  : >"$lists/files.nsh"
  : >"$lists/unfiles.nsh"
  while read -r dir; do
    dir=${dir#.}
    printf 'SetOutPath "$INSTDIR%s"\n' "${dir//\//\\}" >>"$lists/files.nsh"
    while read -r file; do
      printf 'File "%s"\n' "$stage$dir/$file" >>"$lists/files.nsh"
      printf 'Delete "$INSTDIR%s\\%s"\n' "${dir//\//\\}" "$file" >>"$lists/unfiles.nsh"
    done < <(find "$stage$dir" -mindepth 1 -maxdepth 1 -type f -printf '%f\n' | LC_ALL=C sort)
  done < <(cd "$stage" && find . -type d | LC_ALL=C sort)
  # The folders last, deepest first; RMDir takes only an empty one.
  while read -r dir; do
    printf 'RMDir "$INSTDIR%s"\n' "${dir//\//\\}" >>"$lists/unfiles.nsh"
  done < <(cd "$stage" && find . -mindepth 1 -type d | sed 's/^\.//' | LC_ALL=C sort -r)
  rm -f "$out"
  makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DVERSION_WIN="$version4" \
    -DSTAGE="$stage" -DOUTFILE="$out" -DFILES="$lists/files.nsh" -DUNFILES="$lists/unfiles.nsh" \
    -DSIZE_KB="$(du -sk "$stage" | cut -f1)" \
    -DICON="$root/desktop/icons/windows/fr.condora.Station.ico" \
    "$root/desktop/windows/condora-setup.nsi"
  echo "dist/${out##*/}: $(du -h "$out" | cut -f1)," \
    "$(grep -c '^File ' "$lists/files.nsh") files"
}

# --- Under Wine --------------------------------------------------------------

wine_env() {
  export WINEPREFIX=$cache/wine WINEARCH=win64 WINEDEBUG=-all
  # No prompt for Wine's Mono or Gecko: nothing here needs them.
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [[ ! -d $WINEPREFIX ]]; then
    say "A Wine prefix of its own"
    wineboot --init >/dev/null 2>&1
    wineserver --wait
  fi
  wine_fonts
}

# Wine has none of Windows' interface fonts, and draws boxes and dialogs with
# whatever it finds first. Windows' names are pointed at Debian's Liberation
# Sans (the metrics of Arial), so that windows are laid out as with a font of
# Windows' widths.
wine_fonts() {
  local name
  for name in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "MS Sans Serif" "Arial"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$name" /t REG_SZ \
      /d "Liberation Sans" /f >/dev/null 2>&1
  done
}

wine_tests() {
  say "The unit tests under Wine"
  wine_env
  local path="$prefix/bin;/usr/lib/gcc/$triple/12-posix;/usr/$triple/lib"
  local passed=0 failed=0 log=$root/dist/wine/tests.log exe name status
  # Off screen, Qt reads its fonts from one folder, QT_QPA_FONTDIR: the fonts
  # the Linux tests measure captions and draw pictures with (Debian's
  # fonts-liberation2 and fonts-dejavu-core).
  local fonts=$cache/fonts
  mkdir -p "$fonts"
  ln -sf /usr/share/fonts/truetype/liberation2/LiberationSans-*.ttf \
    /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf "$fonts/"
  # Wine keeps the Unix variables that start with QT_ from Windows programs
  # (they would name Linux paths), and hands WINEQT_... over as QT_...
  mkdir -p "$root/dist/wine"
  : >"$log"
  local one
  one=$(mktemp)
  while read -r exe; do
    name=$(basename "$exe" .exe)
    status=0
    (cd "$(dirname "$exe")" && WINEPATH="$path" WINEQT_PLUGIN_PATH="Z:$prefix/plugins" \
      WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR="Z:$fonts" \
      timeout 900 wine "$exe" --gtest_color=no) >"$one" 2>&1 ||
      status=$?
    cat "$one" >>"$log"
    # A program that crashed may still end with status 0 once Wine's
    # debugger has had it: it passed only if it reached its summary.
    if ((status == 0)) && ! grep -aq '^\[==========\] .* ran\.' "$one"; then
      status=crashed
    fi
    if [[ $status == 0 ]]; then
      passed=$((passed + 1))
      echo "  $name: $(grep -a '^\[  PASSED  \]' "$one" | tail -n1)"
    else
      failed=$((failed + 1))
      echo "  $name: FAILED (status $status, see dist/wine/tests.log)"
    fi
  done < <(find "$programs_build" -name '*_test.exe' | sort)
  rm -f "$one"
  echo "wine tests: $passed programs passed, $failed failed;" \
    "$(grep -ac '^\[       OK \]' "$log") tests passed," \
    "$(tr -d '\r' <"$log" | grep -aEc '^\[  SKIPPED \] .* \([0-9]+ ms\)$') skipped (reasons in" \
    "the log), $(tr -d '\r' <"$log" | grep -aEc '^\[  FAILED  \] .* \([0-9]+ ms\)$') failed"
  ((failed == 0))
}

wine_station() {
  say "The station under Wine on Xvfb"
  wine_env
  local out=$root/dist/wine work display_file xvfb_pid wm_pid station_pid status=0
  mkdir -p "$out"
  # Wine's desktop process keeps the display it was started with: the tests
  # ran without one, so start Wine afresh on this display.
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  work=$(mktemp -d)
  display_file=$work/display
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    sleep 0.1
  done
  local display
  display=":$(tr -dc 0-9 <"$display_file")"
  DISPLAY=$display openbox >/dev/null 2>&1 &
  wm_pid=$!
  unzip -q "$root/dist/condora-windows-x86_64.zip" -d "$work"
  (cd "$work/condora" && DISPLAY=$display exec wine condora.exe --examiner-link \
    --examiner-port 0 --settings 'C:\condora-wine-param.ini') >"$out/station.log" 2>&1 &
  station_pid=$!
  local port=
  for _ in $(seq 600); do
    port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$out/station.log" | head -n1)
    [[ -n $port ]] && break
    sleep 0.1
  done
  if [[ -n $port ]]; then
    python3 "$root/scripts/wine_chronoscope.py" --port "$port" --display "$display" \
      --shots "$out" | tee "$out/chronoscope.log" || status=1
  else
    echo "the station did not open its examiner link:" >&2
    cat "$out/station.log" >&2
    status=1
  fi
  kill "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  return $status
}

# The secured examiner link between the programs of the zip: a key made by
# the console, the station started with it, a chronoscope run driven from
# Linux over TLS with that key (Debian's OpenSSL, scripts/psk_link.py), the
# console started with the key while that run holds the station (the station
# closes it right after it has proved the key, as any second console), and a
# console with another key refused. Each side thus shows that it found Qt's
# OpenSSL back end: a station or console given a key without it does not
# start its link.
wine_secured_link() {
  say "The secured examiner link under Wine"
  wine_env
  local out=$root/dist/wine/secured work app status=0 xvfb_pid wm_pid display station_pid
  local chrono_pid console_pid port='' name
  rm -rf "$out" && mkdir -p "$out"
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  work=$(mktemp -d)
  unzip -q "$root/dist/condora-windows-x86_64.zip" -d "$work"
  app=$work/condora
  fail() {
    echo "  FAILED: $*"
    status=1
  }
  # Every Wine program from here on runs on this display: Wine's desktop
  # process keeps the display of the first one.
  start_display
  for name in centre other; do
    (cd "$app" && DISPLAY=$display wine condora-console.exe --new-examiner-key "Z:$work/$name.key") \
      >>"$out/new-keys.log" 2>&1 || fail "the console did not make a key (see ${out#"$root"/}/new-keys.log)"
  done
  (cd "$app" && DISPLAY=$display exec wine condora.exe --examiner-link --examiner-port 0 \
    --examiner-key "Z:$work/centre.key" --settings 'C:\condora-wine-secured.ini') \
    >"$out/station.log" 2>&1 &
  station_pid=$!
  for _ in $(seq 600); do
    port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$out/station.log" | head -n1)
    [[ -n $port ]] && break
    kill -0 "$station_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [[ -z $port ]] || ! grep -q 'examiner link secured with the key of fingerprint' "$out/station.log"; then
    fail "the station did not open its secured link:"
    cat "$out/station.log" >&2
  else
    echo "  $(grep -m1 -o 'examiner link secured.*' "$out/station.log" | tr -d '\r')"
    python3 "$root/scripts/wine_chronoscope.py" --port "$port" --display "$display" \
      --shots "$out" --key "$work/centre.key" >"$out/chronoscope.log" 2>&1 &
    chrono_pid=$!
    # Once the run holds the station (its window shot), the consoles come.
    for _ in $(seq 600); do
      grep -q 'chronoscope.png' "$out/chronoscope.log" && break
      sleep 0.1
    done
    wine_console_tries() {
      (DISPLAY=$display exec wine "$app/condora-console.exe" --examiner-key "Z:$work/$1.key" \
        --station "Poste 1=127.0.0.1:$port") >"$out/console-$1.log" 2>&1 &
      console_pid=$!
      local seen=1
      for _ in $(seq 600); do
        grep -q "$2" "$out/station.log" && seen=0 && break
        sleep 0.1
      done
      kill "$console_pid" 2>/dev/null || true
      wait "$console_pid" 2>/dev/null || true
      return $seen
    }
    if wine_console_tries centre 'closed: another console is served'; then
      echo "  the console proved the key to the station"
    else
      fail "the console with the centre's key was not seen proving it"
    fi
    if wine_console_tries other 'refused: the console holds another link key'; then
      echo "  a console with another key refused"
    else
      fail "the console with another key was not refused"
    fi
    if wait "$chrono_pid"; then
      echo "  $(tail -n1 "$out/chronoscope.log") (over the secured link)"
    else
      fail "the chronoscope run over the secured link did not complete (see ${out#"$root"/}/chronoscope.log)"
    fi
  fi
  kill "$station_pid" 2>/dev/null || true
  wait "$station_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
  return $status
}

# start_display: an Xvfb display of its own (in $display, its process in
# $xvfb_pid) with openbox (in $wm_pid), for Wine's windows.
start_display() {
  local file
  file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s $file ]] && break
    sleep 0.1
  done
  display=":$(tr -dc 0-9 <"$file")"
  rm -f "$file"
  DISPLAY=$display openbox >/dev/null 2>&1 &
  wm_pid=$!
}

# wait_window TITLE SECONDS: the id of a shown window of that title (on
# Windows, Qt adds " - " and the program's display name to a window's own).
wait_window() {
  local id
  for _ in $(seq $(($2 * 5))); do
    id=$(DISPLAY=$display xdotool search --onlyvisible --name "^$1( - Condora| — Condora)?\$" \
      2>/dev/null |
      head -n1)
    if [[ -n $id ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

shot() {
  DISPLAY=$display import -window root "$1"
  echo "  screenshot ${1#"$root"/}"
}

# wait_exit PID SECONDS: whether the process ended in time (its status in
# $exit_status).
wait_exit() {
  for _ in $(seq $(($2 * 10))); do
    if ! kill -0 "$1" 2>/dev/null; then
      exit_status=0
      wait "$1" || exit_status=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The installer in a Wine prefix made for it: a silent install; the settings
# file made and, installed again, kept; the station and the console started
# from their installed place, the console following the station, both
# screenshotted; the console closed from its window's close, the station by
# the end of the session; a silent uninstall that leaves only the data.
wine_install() {
  say "The installer under Wine"
  local out=$root/dist/wine/install status=0 setup version programs drive log
  version=$(project_version)
  setup=$root/dist/condora-setup-$version-x86_64.exe
  rm -rf "$out" && mkdir -p "$out"
  log=$out/install.log
  : >"$log"
  export WINEPREFIX=$cache/wine-install WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
  wine_fonts
  drive=$WINEPREFIX/drive_c
  programs=$drive/Program\ Files/Condora
  local menu=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Condora
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Condora'
  fail() {
    echo "  FAILED: $*" | tee -a "$log"
    status=1
  }

  wine "$setup" /S >>"$log" 2>&1 || fail "the silent install ended with status $?"
  wineserver --wait
  local installed
  installed=$(cd "$programs" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  echo "  installed in C:\\Program Files\\Condora: $(wc -l <<<"$installed") files"
  printf '%s\n' "$installed" >"$out/installed-files.txt"
  [[ -f $programs/condora.exe && -f $programs/condora-console.exe && -f $programs/uninstall.exe ]] ||
    fail "the programs or the uninstaller are not in Program Files"
  ls "$menu" >"$out/start-menu.txt" 2>&1 || fail "no Start-menu folder"
  echo "  Start menu: $(tr '\n' ';' <"$out/start-menu.txt")"
  wine reg query "$key" /reg:64 >"$out/uninstall-entry.txt" 2>&1 ||
    fail "no entry in the list of installed programs"
  tr -d '\r' <"$out/uninstall-entry.txt" |
    sed -En 's/^ +(Display[A-Za-z]*|Publisher|EstimatedSize) +REG_[A-Z]+ +(.*)$/  \1: \2/p'
  [[ -f $drive/param.ini ]] || fail "c:\\param.ini was not made"
  # The centre's settings, then the installer again: kept as they are.
  printf '[USB]\r\nCOMPORT=3\r\n' >"$drive/param.ini"
  wine "$setup" /S >>"$log" 2>&1 || fail "the second silent install ended with status $?"
  wineserver --wait
  [[ $(cat "$drive/param.ini") == $'[USB]\r\nCOMPORT=3\r' ]] ||
    fail "the second install changed c:\\param.ini"
  # From here on, what is written in the prefix is the programs' own.
  touch "$out/.programs-started"

  local xvfb_pid wm_pid display station_pid console_pid port='' exit_status
  start_display
  (cd "$programs" && DISPLAY=$display exec wine "C:\\Program Files\\Condora\\condora.exe" \
    --examiner-link --examiner-port 0) >"$out/station.log" 2>&1 &
  station_pid=$!
  for _ in $(seq 600); do
    port=$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$out/station.log" | head -n1)
    [[ -n $port ]] && break
    sleep 0.1
  done
  if [[ -z $port ]] || ! wait_window Condora 60 >/dev/null; then
    fail "the installed station did not start"
  else
    sleep 2
    shot "$out/station.png"
  fi
  (DISPLAY=$display exec wine "C:\\Program Files\\Condora\\condora-console.exe" \
    --station "Poste 1=127.0.0.1:${port:-1}") >"$out/console.log" 2>&1 &
  console_pid=$!
  local console_window
  if console_window=$(wait_window "Console de l’examinateur" 60); then
    # Connected to the station within its first tries.
    sleep 6
    shot "$out/console.png"
    # The first start asks for the centre's name: typed and saved as an
    # examiner would (the console's settings written on Windows).
    local settings_window
    if settings_window=$(wait_window "Réglages de la console" 10); then
      DISPLAY=$display xdotool windowactivate --sync "$settings_window" \
        type --delay 20 "Centre d'essai"
      DISPLAY=$display xdotool key Return
      sleep 2
      if wait_window "Réglages de la console" 1 >/dev/null; then
        fail "the console's first-start settings did not close when saved"
      else
        echo "  the centre's name saved at the console's first start"
      fi
      shot "$out/console-centre.png"
    else
      fail "the console did not ask for the centre at its first start"
    fi
    # Closed as a user closes a window (openbox: Alt+F4, the window
    # system's close message).
    DISPLAY=$display xdotool windowactivate --sync "$console_window" key --clearmodifiers alt+F4
    if wait_exit "$console_pid" 20; then
      ((exit_status == 0)) || fail "the console closed with status $exit_status"
      echo "  the console closed from its window (status $exit_status)"
    else
      fail "the console did not close from its window"
    fi
  else
    fail "the installed console did not start"
  fi
  # The user's session ends: every program is told, closes its windows while
  # it handles the message, and is then ended by the system (so its status
  # is the system's, not the program's).
  wineboot --end-session >/dev/null 2>&1 &
  local ender=$!
  if wait_exit "$station_pid" 30; then
    echo "  the station ended with the session (status $exit_status)"
  else
    fail "the station did not end with the session"
  fi
  wait "$ender" 2>/dev/null || true
  kill "$station_pid" "$console_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true

  # What the programs wrote, to tell apart from what remains of the install.
  find "$drive" -newer "$out/.programs-started" -type f ! -path '*/windows/*' \
    ! -path '*/Temp/*' 2>/dev/null | sed "s|^$drive/||" | LC_ALL=C sort >"$out/written-by-programs.txt"
  wine "C:\\Program Files\\Condora\\uninstall.exe" /S >>"$log" 2>&1 ||
    fail "the silent uninstall ended with status $?"
  wineserver --wait
  local remains
  remains=$(cd "$programs" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  printf '%s\n' "$remains" >"$out/remains.txt"
  local file
  while read -r file; do
    [[ -n $file ]] || continue
    [[ -e $programs/$file ]] && fail "the uninstall left $file"
  done <"$out/installed-files.txt"
  [[ -e $menu ]] && fail "the uninstall left the Start-menu folder"
  wine reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the uninstall left its entry"
  [[ -f $drive/param.ini ]] || fail "the uninstall removed c:\\param.ini"
  echo "  after the uninstall: Program Files\\Condora $([[ -e $programs ]] && echo "kept, with: ${remains:-nothing}" || echo removed);" \
    "data kept: $(grep -c . "$out/written-by-programs.txt") files written by the programs, c:\\param.ini"
  wineserver -k 2>/dev/null || true
  return $status
}

main() {
  local started=$SECONDS
  install_packages
  ensure_deb_src
  mkdir -p "$cache" "$build"
  cp "$root/scripts/mingw-w64-x86_64.cmake" "$toolchain.new"
  # Qt remembers the toolchain file it was built with: keep a copy that does
  # not depend on this checkout, and replace it only when it changed.
  if ! cmp -s "$toolchain.new" "$toolchain"; then mv "$toolchain.new" "$toolchain"; else rm "$toolchain.new"; fi
  build_sqlite
  build_openssl
  build_qt
  install_translations
  build_gtest
  build_programs
  make_zip
  make_installer
  echo "built in $((SECONDS - started)) s"
  if ((run_wine)); then
    local status=0
    wine_tests || status=1
    wine_station || status=1
    wine_secured_link || status=1
    wine_install || status=1
    return $status
  fi
}

main
