/*
 * Holds the fixed lists of file extensions as function-local statics, each built on the first call
 * of its function and returned by const reference. The tables overlap on purpose of lookup by
 * role: one extension may stand in several. packageDirectoryExtensions() is the one derived table,
 * merged from four of the others, so a change to any of those four also changes what it contains.
 */
#include "app/model/ExtensionTables.h"

#include <initializer_list>

namespace lumbra {

namespace {

// Each literal becomes a std::string, and a name listed twice is stored once, so a table can hold
// fewer members than its list.
ExtensionTables::Set makeSet(std::initializer_list<const char*> members) {
    ExtensionTables::Set set;
    for (auto* m : members) set.insert(m);
    return set;
}

}  // namespace

// These entries carry their leading dot, unlike the sets below, because they are compared with the
// end of a path: without it, "pdf" would also match a file named "notpdf". The sets need the bare
// extension and match it whole.
const std::vector<std::string>& ExtensionTables::imageExcludedSuffixes() {
    static const std::vector<std::string> table = {".torrent", ".pdf",  ".sketch", ".psd",         ".ai",
                                                   ".dmg",     ".iso",  ".img",    ".sparseimage", ".sparsebundle",
                                                   ".xml",     ".plist", ".json",  ".yaml",        ".yml"};
    return table;
}

const ExtensionTables::Set& ExtensionTables::mediaLibraryExtensions() {
    static const Set table = makeSet({"photoslibrary", "photolibrary", "musiclibrary", "tvlibrary", "aplibrary"});
    return table;
}

// None of these is in the package tables, so a directory named "x.zip" does not count as a package
// by its extension.
const ExtensionTables::Set& ExtensionTables::extractableArchiveExtensions() {
    static const Set table = makeSet({"zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "dmg"});
    return table;
}

// Some members, such as "pages" and "sketch", are also in the known packages. Others, such as
// "graffle" and "mindnode", reach the merged package table only through this one.
const ExtensionTables::Set& ExtensionTables::documentPackageExtensions() {
    static const Set table = makeSet({"pages", "numbers", "key", "rtfd", "sketch", "afdesign", "afphoto", "afpub",
                                      "graffle", "gstencil", "mindnode"});
    return table;
}

// "scnassets" and "usdz" are in no other table here, so removing them also takes them out of the
// merged package table.
const ExtensionTables::Set& ExtensionTables::projectBundleExtensions() {
    static const Set table = makeSet(
        {"xcodeproj", "xcworkspace", "playground", "swiftpm", "fcpbundle", "logicx", "band", "scnassets", "usdz"});
    return table;
}

// Shares three library extensions with the media table. "mbox", "emlx", "plugin" and
// "musiclibrary" enter the merged package table only from here.
const ExtensionTables::Set& ExtensionTables::opaqueBundleExtensions() {
    static const Set table = makeSet({"photoslibrary", "musiclibrary", "tvlibrary", "mbox", "emlx", "sparsebundle",
                                      "sparseimage", "bundle", "plugin", "kext", "framework", "appex"});
    return table;
}

// Both members are also project bundles and known packages, listed separately in each table, so an
// edit here does not carry over to those.
const ExtensionTables::Set& ExtensionTables::xcodeProjectExtensions() {
    static const Set table = makeSet({"xcodeproj", "xcworkspace"});
    return table;
}

// Lookups compare the whole string, so a two-part entry such as "audio.driver" matches only a
// caller that passes both parts. With just the last part, "qcow2.bundle" is still found through
// "bundle", but "driver" is not found.
const ExtensionTables::Set& ExtensionTables::knownPackageExtensions() {
    static const Set table = makeSet({
        "app", "bundle", "framework", "appex", "prefpane", "xpc", "xpcservice", "qlgenerator", "mdimporter", "saver",
        "kext", "driverkit", "audio.driver", "dfr", "lproj", "dsym", "car", "xcodeproj", "xcworkspace", "xcassets",
        "xcscheme", "xcarchive", "xctest", "xctrunner", "xcdatamodeld", "xcmappingmodel", "xctemplate", "playground",
        "swiftmodule", "swiftpackage", "swiftpm", "docc", "doccarchive", "sourcepackage", "idea", "iml", "gradle",
        "jar.bundle", "pkgproj", "npmworkspace", "yarnworkspace", "pages", "numbers", "key", "rtfd", "textbundle",
        "textpack", "photoslibrary", "photolibrary", "imovielibrary", "aplibrary", "tvlibrary", "band", "logicx",
        "logicp", "logic", "garageband", "gbdocument", "fcpbundle", "fcpevent", "fcproject", "motiontemplate",
        "dvdproj", "libcapto", "sparsebundle", "sparseimage", "dmgroot", "vmwarevm", "vbox", "vboxvm", "utmpackage",
        "utm", "pvm", "parallelsvm", "qcow2.bundle", "qemu.bundle", "sketch", "affinityphoto", "affinitydesigner",
        "affinitypublisher", "krita", "clipstudio", "procreate.bundle", "psbundle", "pspic", "lrtemplate", "lrdata",
        "lrprev", "aepx.bundle", "prproj.bundle", "brtemplate", "aepbundle", "adobepanel", "ableton",
        "abletonpresets", "protoolsession", "mainstagebundle", "reasonbundle", "vstbundle", "vst3bundle",
        "audiounit", "component", "resolveproj", "aegraphicbundle", "camerabundle", "blend1", "blend2",
        "unitypackage", "godotimport", "houdiniproj", "hda", "hdanc", "nk", "nukescript", "nukepkg", "dwg.bundle",
        "dxf.bundle", "rvbfolder", "revitbundle", "rvtbundle", "catproduct", "catpart", "cgr", "3dxml", "stepbundle",
        "igesbundle", "solidpkg", "qgz.bundle", "qgs.bundle", "arcgislayer", "arcgisproject", "gdb", "geodatabase",
        "mapx", "mapxpackage", "scriv", "scrivproj", "ulysses-bundle", "bearbundle", "bearbk", "dtbase2",
        "dtbundle", "nbpackage", "mobilebackups", "mobilebackup", "tmbackup", "arqbundle", "tmbundle", "gitbundle",
        "tblk", "viscositybundle", "gpgbundle", "sshbundle", "dockerplugin", "dockerbundle", "fontbundle",
        "fontcollection", "colorpalette", "clrpalette", "assetcatalog", "qtplugin", "indesignpkg", "idmlpkg",
        "storyboardc", "xib", "nib", "bookpkg", "webloc", "inetloc", "skbundle", "skindex", "reasonrefill",
        "kicad_pcb", "godotbundle"});
    return table;
}

const ExtensionTables::Set& ExtensionTables::packageDirectoryExtensions() {
    static const Set table = [] {
        // A copy, so the merge below leaves the known table as it was. Calling the other functions
        // here builds their tables first if needed, whatever order callers use; none of them may
        // call back into this one, since its static is still being initialised.
        Set all = knownPackageExtensions();
        for (const auto* t : {&documentPackageExtensions(), &projectBundleExtensions(), &opaqueBundleExtensions()})
            all.insert(t->begin(), t->end());
        return all;
    }();
    return table;
}

}  // namespace lumbra
