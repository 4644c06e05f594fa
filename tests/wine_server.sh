#!/bin/sh
# wine_server.sh start|end WINE WINESERVER PREFIX: the Wine server of the suite's own prefix.
#   start  ends any server the prefix has, then starts one that stays until it is ended, so
#          that no test's Wine meets a server that is shutting down after an idle moment.
#          It starts Wine's own services too, with no output: started by a test, they would
#          hold that test's output open as long as the server stays.
#   end    ends the server, and with it every Windows program still running there.
# Other Wine prefixes, and other users' Wine, are left alone.
export WINEPREFIX="$4" WINEDEBUG=-all
"$3" -k 2> /dev/null
"$3" -w || exit
case $1 in
start)
  "$3" -p < /dev/null > /dev/null 2>&1 || exit
  exec "$2" cmd /c exit 0 < /dev/null > /dev/null 2>&1
  ;;
end) ;;
*)
  echo "usage: wine_server.sh start|end WINE WINESERVER PREFIX" >&2
  exit 2
  ;;
esac
