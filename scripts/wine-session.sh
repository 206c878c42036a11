# Sourced by the scripts that run Windows programs: one Wine prefix per build folder,
# booted once, and a persistent wineserver for the length of the run.
wine_session_start() {
  local build_dir=$1
  export WINEPREFIX="$build_dir/wineprefix"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Booting the Wine prefix in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # A server left running for this prefix serves as well.
  wineserver -p 2>/dev/null || true
  # The first program of a session starts Wine's background services, which inherit its
  # output. Start them here with no pipe attached, or ctest would wait on them forever.
  wine cmd.exe /c exit >/dev/null 2>&1 </dev/null || true
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
}
