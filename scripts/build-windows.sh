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
# The user's own home: the rounds under Wine get one of their own.
real_home=$HOME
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

# pack_installer STAGE VERSION OUT LISTS: the installer of the files in
# STAGE, as version VERSION, into OUT. Made from the folder's files: the
# installer puts in exactly those, and its uninstaller takes away exactly
# those (the lists are written in LISTS, one line per file and folder), so
# nothing the programs or the centre wrote is removed.
# shellcheck disable=SC2016 # $INSTDIR is the installer's variable
pack_installer() {
  local stage=$1 version=$2 out=$3 lists=$4 version4 dir file
  version4=$version
  while [[ $version4 =~ ^[0-9]+(\.[0-9]+){0,2}$ ]]; do version4+=.0; done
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
  echo "${out#"$root"/}: $(du -h "$out" | cut -f1), $(grep -c '^File ' "$lists/files.nsh") files"
}

make_installer() {
  local version
  version=$(project_version)
  say "dist/condora-setup-$version-x86_64.exe"
  pack_installer "$build/dist/condora" "$version" "$root/dist/condora-setup-$version-x86_64.exe" \
    "$build/installer"
}

# --- Under Wine --------------------------------------------------------------

# Everything Wine writes stays in the round's own folders: no prompt for
# Wine's Mono or Gecko (nothing here needs them), no menu entries or icons
# from winemenubuilder, and a home of its own, to which the prefix links the
# user's Desktop and Documents.
wine_common_env() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  export HOME=$cache/wine-home XDG_CONFIG_HOME=$cache/wine-home/.config \
    XDG_DATA_HOME=$cache/wine-home/.local/share XDG_CACHE_HOME=$cache/wine-home/.cache
  mkdir -p "$HOME"
}

wine_env() {
  wine_common_env "$cache/wine"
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

# The screens and scales the window-fit programs run on.
fit_screens=(1366x768@100 1366x768@125 1366x768@150 1920x1080@100 1920x1080@125 1920x1080@150
  1920x1080@175 1920x1080@200)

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
    # A window-fit program runs once per screen and scale, as CTest runs it
    # (condora_add_fit_test in CMakeLists.txt), the station's at the scale
    # it chooses.
    local screens=("") screen station_scale=0
    if [[ $name == *_window_fit_test ]]; then
      screens=("${fit_screens[@]}")
      [[ $name == station_* ]] && station_scale=1
    fi
    for screen in "${screens[@]}"; do
      status=0
      (cd "$(dirname "$exe")" && WINEPATH="$path" WINEQT_PLUGIN_PATH="Z:$prefix/plugins" \
        WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR="Z:$fonts" \
        CONDORA_TEST_SCREEN=$screen CONDORA_TEST_STATION_SCALE=$station_scale \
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
        echo "  $name${screen:+ on $screen%}: $(grep -a '^\[  PASSED  \]' "$one" | tail -n1)"
      else
        failed=$((failed + 1))
        echo "  $name${screen:+ on $screen%}: FAILED (status $status, see dist/wine/tests.log)"
      fi
    done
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
  local out=$root/dist/wine work xvfb_pid wm_pid station_pid status=0
  mkdir -p "$out"
  # Wine's desktop process keeps the display it was started with: the tests
  # ran without one, so start Wine afresh on this display.
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true
  work=$(mktemp -d)
  local display
  start_display 1280x1024
  unzip -q "$root/dist/condora-windows-x86_64.zip" -d "$work"
  (cd "$work/condora" && DISPLAY=$display exec wine condora.exe --examiner-link \
    --examiner-port "$examiner_port" --settings 'C:\condora-wine-param.ini') >"$out/station.log" 2>&1 &
  station_pid=$!
  local port=
  port=$(wait_port "$out/station.log")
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
  (cd "$app" && DISPLAY=$display exec wine condora.exe --examiner-link \
    --examiner-port "$examiner_port" --examiner-key "Z:$work/centre.key" \
    --settings 'C:\condora-wine-secured.ini') >"$out/station.log" 2>&1 &
  station_pid=$!
  port=$(wait_port "$out/station.log")
  if [[ -z $port ]] || ! grep -q "sécurisée par la clé d’empreinte" "$out/station.log"; then
    fail "the station did not open its secured link:"
    cat "$out/station.log" >&2
  else
    echo "  $(grep -m1 -o "liaison de l’examinateur sécurisée.*" "$out/station.log" | tr -d '\r')"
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

# The station from the zip on screens of Windows' common sizes and scales,
# Wine's DPI set as the display settings would, and Wine framing its windows
# itself (no window manager), as Windows does: each time the main menu and
# the VCM window (the largest, opened over the examiner link as a console
# opens it) must lie whole on the screen, at the scale the station chose.
wine_scales() {
  say "The station's windows on each screen and scale under Wine"
  wine_env
  local out=$root/dist/wine/scales work status=0 spec size dpi
  rm -rf "$out" && mkdir -p "$out"
  work=$(mktemp -d)
  unzip -q "$root/dist/condora-windows-x86_64.zip" -d "$work"
  for spec in 1366x768:96 1366x768:120 1366x768:144 1920x1080:144 1920x1080:192; do
    size=${spec%:*}
    dpi=${spec#*:}
    wineserver -k 2>/dev/null || true
    wineserver --wait 2>/dev/null || true
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
      /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wineserver --wait 2>/dev/null || true
    local display xvfb_pid wm_pid station_pid port='' name="$size@$((dpi * 100 / 96))"
    start_display "$size" bare
    (cd "$work/condora" && DISPLAY=$display exec wine condora.exe --examiner-link \
      --examiner-port "$examiner_port" --settings 'C:\condora-wine-param.ini') \
      >"$out/station-$name.log" 2>&1 &
    station_pid=$!
    port=$(wait_port "$out/station-$name.log")
    local menu='' vcm='' placed
    if [[ -n $port ]] && menu=$(wait_window Condora 60); then
      # The examiner's word that shows the VCM window.
      python3 -c 'import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=10)
s.sendall(b"vcm"); time.sleep(1); s.close()' "$port" || true
      vcm=$(wait_window "Condora - VCM" 20) || vcm=''
      sleep 1
      shot "$out/$name.png"
      if [[ -z $vcm ]]; then
        echo "  FAILED: $name: the VCM window did not open"
        status=1
      elif placed=$(whole_on_screen "$size" "$menu" "$vcm"); then
        echo "  $name: $placed"
      else
        echo "  FAILED: $name: not whole on the screen: $placed"
        status=1
      fi
    else
      echo "  FAILED: $name: the station did not start"
      status=1
    fi
    kill "$station_pid" 2>/dev/null || true
    wait "$station_pid" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  done
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' \
    /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
  return $status
}

# whole_on_screen WIDTHxHEIGHT WINDOW...: says where each window lies, frame
# included; fails when one of them is not whole on a screen of that size.
whole_on_screen() {
  local width=${1%x*} height=${1#*x} id ok=0 said=() x y w h
  shift
  for id in "$@"; do
    [[ -n $id ]] || continue
    read -r x y w h < <(DISPLAY=$display xdotool getwindowgeometry --shell "$id" |
      sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | tr '\n' ' ')
    said+=("$(DISPLAY=$display xdotool getwindowname "$id") ${w}x${h} at $x,$y")
    if ((x < 0 || y < 0 || x + w > width || y + h > height)); then
      ok=1
    fi
  done
  local IFS=';'
  echo "${said[*]}"
  return $ok
}

# wait_port LOG: the examiner port the station says in LOG ("… sur le port
# N"), once it has said it; empty after a minute.
wait_port() {
  local port=''
  for _ in $(seq 600); do
    port=$(sed -n 's/.* sur le port \([0-9]*\).*/\1/p' "$1" | head -n1)
    [[ -n $port ]] && break
    sleep 0.1
  done
  echo "$port"
}

# The secret's length in a key file of the examiner link (LinkKey::kSecretBytes).
link_key_bytes=32

# The examiner port the station listens on under Wine: CONDORA_WINE_PORT
# when given (a port kept for this work), otherwise one the system picks.
examiner_port=${CONDORA_WINE_PORT:-0}

# start_display [SIZE [bare]]: an Xvfb display (in $display, its process in
# $xvfb_pid) with openbox (in $wm_pid), for Wine's windows, 1366x768 unless
# told; "bare": no window manager, so that Wine frames and places its
# windows itself, as Windows does (under openbox they get its title bar on
# top of Wine's). On CONDORA_WINE_DISPLAY (":37") when given, a display
# number kept for this work; otherwise on one Xvfb finds free.
start_display() {
  local size=${1:-1366x768} bare=${2:-} file
  if [[ -n ${CONDORA_WINE_DISPLAY:-} ]]; then
    display=$CONDORA_WINE_DISPLAY
    Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.1
    done
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "error: Xvfb could not start on $display (CONDORA_WINE_DISPLAY)" >&2
      return 1
    fi
  else
    file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      [[ -s $file ]] && break
      sleep 0.1
    done
    display=":$(tr -dc 0-9 <"$file")"
    rm -f "$file"
  fi
  if [[ $bare == bare ]]; then
    wm_pid=
  else
    DISPLAY=$display openbox >/dev/null 2>&1 &
    wm_pid=$!
  fi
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

# A made-up older version to upgrade from: this version's files and two
# more (a file at the top and a DLL in a plugin folder, which Qt would load
# if it stayed), packed as version 1.9.
make_older_installer() {
  local stage=$build/dist-older/condora
  rm -rf "$build/dist-older" && mkdir -p "$build/dist-older"
  cp -r "$build/dist/condora" "$stage"
  printf 'Condora 1.9\r\n' >"$stage/lisezmoi-1.9.txt"
  cp "$stage/imageformats/qjpeg.dll" "$stage/imageformats/qjpeg-1.9.dll"
  pack_installer "$stage" 1.9 "$build/condora-setup-1.9-x86_64.exe" "$build/installer-older"
}

# admin_code_stored INI CODE: whether INI holds the salted hash of CODE as the
# station writes it (PBKDF2-SHA256). The code goes to Python in its
# environment, not on its command line.
admin_code_stored() {
  CODE=$2 python3 - "$1" <<'PY'
import base64, hashlib, os, re, sys
try:
    text = open(sys.argv[1], encoding="utf-8", errors="replace").read()
except OSError:
    sys.exit(1)
values = dict(re.findall(r'^(\w+)\s*=\s*"?([^"\r\n]*)"?\s*$', text, re.M))
if not {"salt", "hash", "iterations"} <= values.keys():
    sys.exit(1)
derived = hashlib.pbkdf2_hmac("sha256", os.environ["CODE"].encode(),
                              base64.b64decode(values["salt"]), int(values["iterations"]), 32)
sys.exit(0 if derived == base64.b64decode(values["hash"]) else 1)
PY
}

# code_written_in CODE MARKER FOLDER: the files of the prefix, outside the
# programs' FOLDER, changed since MARKER that hold CODE in the clear (as bytes
# or UTF-16), and the registry hives holding it as a value.
code_written_in() {
  local code=$1 marker=$2 folder=$3 utf16
  utf16=$(printf '%s' "$code" | sed 's/./&\\x00/g')
  find "$WINEPREFIX/drive_c" -newer "$marker" -type f ! -path "$folder/*" -print0 2>/dev/null |
    xargs -0 -r grep -alP "$code|$utf16" 2>/dev/null || true
  grep -l "\"$code\"" "$WINEPREFIX"/*.reg 2>/dev/null || true
}

# The installer in a Wine prefix made for it. An older version (made up,
# with two files more) installed silently; this one refused while a program
# of it runs; installed over it through its pages, as an administrator
# would (the administrator's code asked); installed again silently with the
# link's key and a new code from standard input, then once more with no
# option (the link kept); the old files gone, the settings file, the code's
# hash and the key where they belong, the code in the clear nowhere. Then
# the station and the console started from their installed place, the
# console following the station, both screenshotted; the console closed
# from its window's close, the station by the end of the session; a silent
# uninstall that leaves only the data; nothing written outside the round's
# own prefix and home.
wine_install() {
  say "The installer under Wine"
  local out=$root/dist/wine/install status=0 setup older version programs drive log data
  version=$(project_version)
  setup=$root/dist/condora-setup-$version-x86_64.exe
  older=$build/condora-setup-1.9-x86_64.exe
  rm -rf "$out" && mkdir -p "$out"
  log=$out/install.log
  : >"$log"
  make_older_installer >>"$log"
  touch "$out/.round-started"
  wine_common_env "$cache/wine-install"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  wineserver --wait
  wine_fonts
  drive=$WINEPREFIX/drive_c
  programs=$drive/Program\ Files/Condora
  data=$drive/ProgramData/Condora
  local menu=$drive/ProgramData/Microsoft/Windows/Start\ Menu/Programs/Condora
  local key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Condora'
  fail() {
    echo "  FAILED: $*" | tee -a "$log"
    status=1
  }
  installed_version() {
    wine reg query "$key" /v DisplayVersion /reg:64 2>/dev/null | tr -d '\r' |
      sed -n 's/.*REG_SZ *//p'
  }

  # The older version, and the centre's settings.
  wine "$older" /S >>"$log" 2>&1 || fail "the older version's silent install ended with status $?"
  wineserver --wait
  [[ -f $programs/lisezmoi-1.9.txt && -f $programs/imageformats/qjpeg-1.9.dll ]] ||
    fail "the older version's own files are not installed"
  [[ $(installed_version) == 1.9 ]] || fail "the older version is not in the list of programs"
  [[ -f $drive/param.ini ]] || fail "c:\\param.ini was not made"
  printf '[USB]\r\nCOMPORT=3\r\n' >"$drive/param.ini"

  local xvfb_pid wm_pid display station_pid console_pid setup_pid port='' exit_status
  start_display
  # While the station runs, the installer refuses and changes nothing.
  (cd "$programs" && DISPLAY=$display exec wine "C:\\Program Files\\Condora\\condora.exe") \
    >"$out/station-older.log" 2>&1 &
  station_pid=$!
  local window
  if window=$(wait_window Condora 60); then
    local refused=0
    DISPLAY=$display wine "$setup" /S >>"$log" 2>&1 || refused=$?
    if ((refused == 0)); then
      fail "the installer did not refuse while the station runs"
    elif [[ $(installed_version) != 1.9 || ! -f $programs/lisezmoi-1.9.txt ]]; then
      fail "the refused install changed the installed version"
    else
      echo "  refused while the station runs (status $refused), nothing changed"
    fi
    DISPLAY=$display xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
    wait_exit "$station_pid" 20 || fail "the older station did not close"
  else
    fail "the older station did not start"
  fi
  kill "$station_pid" 2>/dev/null || true
  wineserver --wait

  # Over the older version, through the installer's pages.
  local code=7391 code2=2846 marker=$out/.install-started
  touch "$marker"
  DISPLAY=$display wine "$setup" >>"$log" 2>&1 &
  setup_pid=$!
  if window=$(wait_window "Installation de Condora $version" 60); then
    local page
    for page in bienvenue dossier liaison; do
      sleep 1.5
      shot "$out/setup-$page.png"
      DISPLAY=$display xdotool windowactivate --sync "$window" key Return
    done
    sleep 1.5
    shot "$out/setup-code.png"
    DISPLAY=$display xdotool windowactivate --sync "$window" type --delay 50 "$code"
    DISPLAY=$display xdotool key Tab type --delay 50 "$code"
    DISPLAY=$display xdotool key Return
    # The files go in, then the last page waits for "Fermer".
    for _ in $(seq 60); do
      sleep 2
      kill -0 "$setup_pid" 2>/dev/null || break
      shot "$out/setup-fin.png" >/dev/null
      DISPLAY=$display xdotool windowactivate --sync "$window" key Return 2>/dev/null || true
    done
    if wait_exit "$setup_pid" 5; then
      ((exit_status == 0)) || fail "the install through its pages ended with status $exit_status"
    else
      fail "the install through its pages did not end"
      kill "$setup_pid" 2>/dev/null || true
    fi
  else
    fail "the installer's window did not open"
    kill "$setup_pid" 2>/dev/null || true
  fi
  wineserver --wait
  [[ $(installed_version) == "$version" ]] || fail "the upgrade did not install $version"
  [[ -e $programs/lisezmoi-1.9.txt || -e $programs/imageformats/qjpeg-1.9.dll ]] &&
    fail "the older version's own files stayed after the upgrade"
  local file absent=0
  while read -r file; do
    [[ -f $programs/$file ]] || absent=$((absent + 1))
  done < <(cd "$build/dist/condora" && find . -type f | sed 's|^\./||')
  ((absent == 0)) || fail "$absent files of this version are not installed"
  [[ $(cat "$drive/param.ini") == $'[USB]\r\nCOMPORT=3\r' ]] || fail "the upgrade changed c:\\param.ini"
  if admin_code_stored "$data/station.ini" "$code"; then
    echo "  upgraded from 1.9: its own files gone, c:\\param.ini kept, the code typed stored as its hash"
  else
    fail "the code typed in the installer is not stored as the station's hash"
  fi

  # Silently, with the link's key and a new code from standard input.
  # A key file as the console makes it (condora-console --new-examiner-key).
  local keyfile=$out/centre.key
  printf '# Condora examiner-link key (made for the round)\ncondora-link-key 1 %s\n' \
    "$(head -c "$link_key_bytes" /dev/urandom | od -An -tx1 | tr -d ' \n')" >"$keyfile"
  printf '%s\r\n' "$code2" | wine "$setup" /S "/LINKKEY=Z:${keyfile//\//\\}" \
    /CONSOLES=192.168.1.20 /ADMINCODE-FROM-STDIN >>"$log" 2>&1 ||
    fail "the silent install with the link ended with status $?"
  wineserver --wait
  cmp -s "$keyfile" "$data/examiner.key" || fail "the link's key was not copied to ProgramData"
  local with_link='--examiner-link --examiner-key "C:\ProgramData\Condora\examiner.key" --examiner-allow 192.168.1.20'
  # The shortcut's arguments, which it keeps in UTF-16.
  link_arguments() {
    python3 - "$menu/Condora.lnk" <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
for start in (0, 1):
    match = re.search(r"--examiner-link[ -~]*", data[start:].decode("utf-16-le", "replace"))
    if match:
        print(match.group(0))
        break
PY
  }
  [[ $(link_arguments) == "$with_link" ]] ||
    fail "the Start-menu shortcut does not start the station with its link ($(link_arguments))"
  admin_code_stored "$data/station.ini" "$code2" ||
    fail "the code given on standard input is not stored as the station's hash"
  # Once more with no option: the link and the settings file as they were.
  wine "$setup" /S >>"$log" 2>&1 || fail "the third silent install ended with status $?"
  wineserver --wait
  [[ $(link_arguments) == "$with_link" ]] || fail "installed again, the shortcut lost the link"
  [[ $(cat "$drive/param.ini") == $'[USB]\r\nCOMPORT=3\r' ]] ||
    fail "installed again, c:\\param.ini changed"
  local leaked
  leaked=$(
    code_written_in "$code" "$marker" "$programs"
    code_written_in "$code2" "$marker" "$programs"
  )
  if [[ -z $leaked ]]; then
    echo "  the link's key copied, the shortcut starts the station with its link," \
      "the codes stored as hashes only"
  else
    fail "an administrator code is written in the clear in: $leaked"
  fi

  local installed
  installed=$(cd "$programs" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  echo "  installed in C:\\Program Files\\Condora: $(wc -l <<<"$installed") files"
  printf '%s\n' "$installed" >"$out/installed-files.txt"
  ls "$menu" >"$out/start-menu.txt" 2>&1 || fail "no Start-menu folder"
  echo "  Start menu: $(tr '\n' ';' <"$out/start-menu.txt")"
  wine reg query "$key" /reg:64 >"$out/uninstall-entry.txt" 2>&1 ||
    fail "no entry in the list of installed programs"
  tr -d '\r' <"$out/uninstall-entry.txt" |
    sed -En 's/^ +(Display[A-Za-z]*|Publisher|EstimatedSize) +REG_[A-Z]+ +(.*)$/  \1: \2/p'
  # The station as the Start-menu shortcut starts it: its link secured with
  # the key the installer copied (no display needed to judge the options and
  # the key; it stops at once when it cannot serve them).
  local shortcut_status=0
  (cd "$programs" && DISPLAY=$display timeout 60 wine "C:\\Program Files\\Condora\\condora.exe" \
    --examiner-link --examiner-key 'C:\ProgramData\Condora\examiner.key' \
    --examiner-port "$examiner_port") >"$out/station-shortcut.log" 2>&1 &
  local shortcut_pid=$!
  for _ in $(seq 300); do
    grep -aq 'sur le port' "$out/station-shortcut.log" && break
    kill -0 "$shortcut_pid" 2>/dev/null || break
    sleep 0.1
  done
  if grep -aq 'sécurisée par la clé' "$out/station-shortcut.log"; then
    echo "  started as the shortcut starts it: $(grep -a 'sécurisée' "$out/station-shortcut.log" | tr -d '\r')"
  else
    wait "$shortcut_pid" 2>/dev/null || shortcut_status=$?
    fail "started as the shortcut starts it, the station did not secure its link" \
      "(status $shortcut_status): $(tr -d '\r' <"$out/station-shortcut.log" | head -n3)"
  fi
  kill "$shortcut_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wineserver --wait 2>/dev/null || true

  # From here on, what is written in the prefix is the programs' own.
  touch "$out/.programs-started"

  (cd "$programs" && DISPLAY=$display exec wine "C:\\Program Files\\Condora\\condora.exe" \
    --examiner-link --examiner-port "$examiner_port") >"$out/station.log" 2>&1 &
  station_pid=$!
  port=$(wait_port "$out/station.log")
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
  # The user's session ends: every program is told and closes its windows
  # while it handles the message; the station then ends itself, status 0.
  wineboot --end-session >/dev/null 2>&1 &
  local ender=$!
  if wait_exit "$station_pid" 30; then
    ((exit_status == 0)) || fail "the station ended with the session with status $exit_status"
    echo "  the station ended with the session (status $exit_status)"
  else
    fail "the station did not end with the session"
  fi
  wait "$ender" 2>/dev/null || true
  kill "$station_pid" "$console_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  kill "$wm_pid" "$xvfb_pid" 2>/dev/null || true
  wait "$wm_pid" "$xvfb_pid" 2>/dev/null || true

  # What the programs wrote, to tell apart from what remains of the install
  # (Wine's own folder of the system left out, relative to the drive: a
  # checkout or a cache in a folder named "windows" is not).
  find "$drive" -newer "$out/.programs-started" -type f ! -path "$drive/windows/*" \
    ! -path '*/Temp/*' 2>/dev/null | sed "s|^$drive/||" | LC_ALL=C sort >"$out/written-by-programs.txt"
  local wrote
  for wrote in console.json records.sqlite; do
    grep -q "/$wrote\$" "$out/written-by-programs.txt" ||
      fail "the console's $wrote is not among the files the programs wrote"
  done
  wine "C:\\Program Files\\Condora\\uninstall.exe" /S >>"$log" 2>&1 ||
    fail "the silent uninstall ended with status $?"
  wineserver --wait
  local remains
  remains=$(cd "$programs" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
  printf '%s\n' "$remains" >"$out/remains.txt"
  while read -r file; do
    [[ -n $file ]] || continue
    [[ -e $programs/$file ]] && fail "the uninstall left $file"
  done <"$out/installed-files.txt"
  [[ -e $menu ]] && fail "the uninstall left the Start-menu folder"
  wine reg query "$key" /reg:64 >/dev/null 2>&1 && fail "the uninstall left its entry"
  [[ -f $drive/param.ini ]] || fail "the uninstall removed c:\\param.ini"
  [[ -f $data/station.ini && -f $data/examiner.key ]] ||
    fail "the uninstall removed the code's hash or the link's key"
  local kept=0
  while read -r file; do
    [[ -e $drive/$file ]] && kept=$((kept + 1))
  done <"$out/written-by-programs.txt"
  ((kept == $(grep -c . "$out/written-by-programs.txt"))) ||
    fail "the uninstall removed files the programs wrote"
  echo "  after the uninstall: Program Files\\Condora $([[ -e $programs ]] && echo "kept, with: ${remains:-nothing}" || echo removed);" \
    "data kept: $(grep -c . "$out/written-by-programs.txt") files written by the programs" \
    "($(grep -E 'console.json|records.sqlite' "$out/written-by-programs.txt" | tr '\n' ' '))," \
    "c:\\param.ini, the code's hash and the link's key"
  wineserver -k 2>/dev/null || true

  # Nothing outside the round's own prefix and home: no menu entry, icon or
  # file association of Wine's in the user's (its menu builder names them all
  # after Wine, which other programs of the machine do not; another Wine
  # round on the machine without this override would show here too).
  local outside
  outside=$(find "$real_home/.local/share/applications" "$real_home/.local/share/icons" \
    "$real_home/.local/share/mime" "$real_home/.config/menus" "$real_home/.local/share/desktop-directories" \
    -newer "$out/.round-started" -path '*wine*' 2>/dev/null | head -n5)
  if [[ -z $outside ]]; then
    echo "  nothing written in the user's own menus or icons"
  else
    fail "written outside the round's prefix: $outside"
  fi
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
    wine_scales || status=1
    wine_install || status=1
    return $status
  fi
}

main
