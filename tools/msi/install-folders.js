// The installer's one custom action, run after the folders are resolved: JKFOLDER64 and JKFOLDER32
// are the install folders as the modules' own registration names them, without the trailing
// backslash of a folder property (the type library's HELPDIR is the bare folder).
function SetFolders() {
  Session.Property("JKFOLDER64") = Session.Property("INSTALLFOLDER64").replace(/\\$/, "");
  Session.Property("JKFOLDER32") = Session.Property("INSTALLFOLDER32").replace(/\\$/, "");
  return 1;
}
