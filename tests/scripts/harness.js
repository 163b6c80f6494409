// The checks of every JScript test. The build joins this file and a test script into one job, as it
// does for VBScript (Wine's cscript has no include). The script declares "var PLANNED = N;", calls
// check for each case and finish("<prefix>") last.

var passed = 0, failed = 0;

function check(what, actual, expected) {
  if (actual === expected) {
    passed++;
  } else {
    failed++;
    WScript.Echo("FAIL " + what + ": got [" + actual + "], expected [" + expected + "]");
  }
}

// The final line the test runner looks for: "<prefix>: P of N checks passed, F failed".
function finish(prefix) {
  if (passed + failed !== PLANNED) WScript.Echo("FAIL " + (passed + failed) + " checks ran, " + PLANNED + " planned");
  WScript.Echo(prefix + ": " + passed + " of " + PLANNED + " checks passed, " + failed + " failed");
}
