#!/usr/bin/env python3
"""Writes the installer's WiX source from the module's own registration facts.

  make-wxs.py --before <listing> --after <listing> --folder64 <path> --folder32 <path>
              --version <a.b.c.d> --out <file.wxs>

wixl builds it in a folder that holds x64/ and x86/ (JKVARIANT.OCX and jksd7.dll each) and the
custom action install-folders.js.

The listings (registry_dump) are taken in a scratch prefix before and after regsvr32 registered the
32-bit and then the 64-bit modules, installed in folder32 and folder64. What the registration added
becomes RegistryValue rows, the install folders in them becoming [JKFOLDER64] and [JKFOLDER32]:
the 64-bit view's classes and interfaces with the 64-bit files (Win64 components), the 32-bit
view's (Wow6432Node) with the 32-bit files, and the keys both views share (ProgIDs, type library)
in one shared component, so that neither bitness's files take them away alone.
"""
import argparse
import sys
import uuid
from xml.sax.saxutils import quoteattr

# The product's identity across versions; every version gets its own product code from it.
UPGRADE_CODE = uuid.UUID("ccf34f4a-c621-4ab2-b953-fcd0f66f5027")
CLASSES = "HKLM\\Software\\Classes\\"
WOW64 = "Wow6432Node\\"
# Keys that each view of the classes has for itself; everything else in the classes is shared.
OWN_VIEW_KEYS = ("CLSID\\", "Interface\\")
MODULES = ("JKVARIANT.OCX", "jksd7.dll")


def fail(message):
    sys.exit("make-wxs.py: " + message)


def read_listing(path):
    with open(path, encoding="utf-8") as f:
        return set(line.rstrip("\n") for line in f if line.strip())


def stable_guid(name):
    return "{%s}" % str(uuid.uuid5(UPGRADE_CODE, name)).upper()


def formatted(text):
    """Text as the Registry table's Formatted column reads it literally."""
    return text.replace("[", "\x00").replace("]", "[\\]]").replace("\x00", "[\\[]")


def main():
    p = argparse.ArgumentParser()
    for name in ("before", "after", "folder64", "folder32", "version", "out"):
        p.add_argument("--" + name, required=True)
    args = p.parse_args()

    before = read_listing(args.before)
    after = read_listing(args.after)
    removed = before - after
    if removed:
        fail("the registration removed or changed entries:\n  " + "\n  ".join(sorted(removed)))
    added = sorted(after - before)
    if not added:
        fail("the registration wrote nothing")

    # key (below Software\Classes, physical name) -> [(value name, data)]
    values = {}
    keys = set()
    for line in added:
        fields = line.split("\t")
        kind, key = fields[0], fields[1]
        if not key.startswith(CLASSES):
            fail("the registration wrote outside HKLM\\Software\\Classes: " + key)
        key = key[len(CLASSES):]
        if kind == "K":
            keys.add(key)
            continue
        name, kind_of_value, data = fields[2], fields[3], fields[4]
        if kind_of_value != "1":
            fail("a value that is not a string: %s|%s" % (key, name))
        if not data:
            fail("an empty string, which the Registry table cannot hold: %s|%s" % (key, name))
        data = formatted(data)
        for folder, prop in ((args.folder64, "[JKFOLDER64]"), (args.folder32, "[JKFOLDER32]")):
            data = data.replace(formatted(folder), prop)
        if ":\\" in data:
            fail("a path outside the install folders: %s|%s = %s" % (key, name, data))
        values.setdefault(key, []).append((name, data))
        keys.add(key)
    # Keys without values and without subkeys are written as keys of their own.
    empty = sorted(k for k in keys if k not in values and not any(o.startswith(k + "\\") for o in keys))

    groups = {"Registry64": [], "Registry32": [], "Shared": []}

    def group_of(key):
        if key.startswith(WOW64):
            return "Registry32", key[len(WOW64):]
        if key.startswith(OWN_VIEW_KEYS):
            return "Registry64", key
        return "Shared", key

    for key in sorted(set(values) | set(empty)):
        group, logical = group_of(key)
        groups[group].append((logical, values.get(key)))
    if not all(groups.values()):
        fail("expected classes of both views and shared keys, got " +
             ", ".join("%s: %d" % (g, len(r)) for g, r in groups.items()))

    def rows(group, indent, key_path_first=False):
        out = []
        first = key_path_first
        for key, vals in groups[group]:
            k = "Software\\Classes\\" + key
            if vals is None:
                # A row named "*" with no value: the key is made on install and removed on uninstall.
                out.append('%s<RegistryValue Root="HKLM" Key=%s Name="*" Type="string"/>' % (indent, quoteattr(k)))
                continue
            for name, data in vals:
                attrs = 'Root="HKLM" Key=%s' % quoteattr(k)
                if name:
                    attrs += " Name=%s" % quoteattr(name)
                attrs += ' Type="string" Value=%s' % quoteattr(data)
                if first:
                    attrs += ' KeyPath="yes"'
                    first = False
                out.append("%s<RegistryValue %s/>" % (indent, attrs))
        return "\n".join(out)

    components = ["C_Shared"]

    def module_components(bits, win64):
        out = []
        arch = "x64" if bits == 64 else "x86"
        for module in MODULES:
            ident = "%s%d" % (module.split(".")[0].replace("-", "_"), bits)
            components.append("C_" + ident)
            body = ['            <File Id="%s" Name="%s" Source=%s KeyPath="yes"/>'
                    % (ident, module, quoteattr("%s/%s" % (arch, module)))]
            if module == "JKVARIANT.OCX":
                body.append(rows("Registry%d" % bits, "            "))
            out.append('          <Component Id="C_%s" Guid="%s"%s>\n%s\n          </Component>'
                       % (ident, stable_guid(ident), ' Win64="yes"' if win64 else "", "\n".join(body)))
        return "\n".join(out)

    body64 = module_components(64, True)
    body32 = module_components(32, False)
    feature = "\n".join('      <ComponentRef Id="%s"/>' % c for c in components)
    version = args.version
    product_code = stable_guid("product " + version)
    upgrade_code = "{%s}" % str(UPGRADE_CODE).upper()
    wxs = f"""<?xml version="1.0" encoding="utf-8"?>
<!-- Written by tools/msi/make-wxs.py from the module's registration; not edited by hand. -->
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product_code}" Name="JKVARIANT {version}" Language="1033" Version="{version}"
           Manufacturer="JKVARIANT" UpgradeCode="{upgrade_code}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="JKVARIANT.OCX and jksd7.dll for 64-bit and 32-bit hosts"/>
    <Media Id="1" Cabinet="jkvariant.cab" EmbedCab="yes"/>
    <!-- Any installed version whose first three fields are at most this one's is replaced (Windows
         Installer compares no more than three), a newer one stops the installation. -->
    <Upgrade Id="{upgrade_code}">
      <UpgradeVersion Minimum="0.0.0" Maximum="{version}" IncludeMinimum="yes" IncludeMaximum="yes"
                      Property="JK_OLDER_FOUND"/>
      <UpgradeVersion Minimum="{version}" IncludeMinimum="no" OnlyDetect="yes" Property="JK_NEWER_FOUND"/>
    </Upgrade>
    <Condition Message="A newer version of JKVARIANT is already installed.">NOT JK_NEWER_FOUND</Condition>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLFOLDER64" Name="JKVARIANT">
{body64}
          <Component Id="C_Shared" Guid="{stable_guid("shared")}" Win64="yes">
{rows("Shared", "            ", key_path_first=True)}
          </Component>
        </Directory>
      </Directory>
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLFOLDER32" Name="JKVARIANT">
{body32}
        </Directory>
      </Directory>
    </Directory>
    <!-- The registration names the install folders without the trailing backslash that a folder
         property always ends with. -->
    <Binary Id="JK_FOLDERS" SourceFile="install-folders.js"/>
    <CustomAction Id="JK_SetFolders" BinaryKey="JK_FOLDERS" JScriptCall="SetFolders" Execute="immediate"
                  Return="check"/>
    <InstallExecuteSequence>
      <!-- Right after CostFinalize (1000), which resolves the folders; wixl places it by number. -->
      <Custom Action="JK_SetFolders" Sequence="1001"/>
      <RemoveExistingProducts After="InstallValidate"/>
    </InstallExecuteSequence>
    <Feature Id="JKVARIANT" Level="1">
{feature}
    </Feature>
  </Product>
</Wix>
"""
    with open(args.out, "w", encoding="utf-8") as f:
        f.write(wxs)


if __name__ == "__main__":
    main()
