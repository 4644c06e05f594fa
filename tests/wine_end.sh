#!/bin/sh
# wine_end.sh WINESERVER PREFIX: ends the Wine server of the suite's own prefix, and with it
# every Windows program still running there, once the suite is done; there may be none. Other
# Wine prefixes, and other users' Wine, are left alone.
WINEPREFIX=$2 "$1" -k 2> /dev/null
WINEPREFIX=$2 exec "$1" -w
