/*
 * Checks how a path is mapped to a place, identified by a device number. `MountTable` is built
 * from mountinfo text, and `placeOf` picks the mount whose point is the longest whole-component
 * prefix of the normalised path. `placeOfPath` answers from this process's live table, so new and
 * ended mounts show at once. `followLinksWithin` resolves symbolic links only while each step
 * stays in the starting place. It stops, unsettled, at the first path that lands in another place.
 */
#include <gtest/gtest.h>
#include "editor/FileSystemPlace.h"
#include "support/StalledMounts.h"
#include "support/TempFolder.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace tg;
using namespace tg::test;

namespace
{
// Packs major and minor with `makedev` as `stat` reports `st_dev`, so expectations compare
// directly with `placeOf(...).device`.
std::uint64_t device (unsigned int major, unsigned int minor) { return (std::uint64_t) ::makedev (major, minor); }

// Written the way the kernel writes it: a mount point's spaces, tabs, newlines and
// backslashes as three octal digits; /data mounted over again; one bind mount of /srv.
const char* const table =
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "40 27 8:17 / /media/ann/My\\040Drums rw,nosuid - vfat /dev/sdb1 rw\n"
    "41 27 0:45 / /mnt/share rw shared:7 master:2 - fuse.sshfs host: rw\n"
    "42 41 0:46 / /mnt/share/inner\\134dir rw - tmpfs tmpfs rw\n"
    "43 27 8:1 / /data rw - ext4 /dev/sda1 rw\n"
    "44 43 8:2 / /data rw - ext4 /dev/sda2 rw\n"
    "45 27 8:1 /projects /srv rw - ext4 /dev/sda1 rw\n";
} // namespace

// Matching is by whole path components, so `/processed` and `/media/ann/My` fall back to the root
// mount. When one point is listed twice, the later line wins. A bind mount takes the device from
// its own line, whatever its root field. Paths are normalised lexically first, and `..` above `/`
// stays at `/`. A relative or empty path gives device 0.
TEST (MountTable, APathIsInTheMountWithTheLongestPointThatLeadsToItAsWritten)
{
    const auto mounts = MountTable::fromMountInfo (table);
    const struct { const char* path; std::uint64_t device; } cases[] = {
        { "/", device (254, 0) },
        { "/home/ann/Music/kick.wav", device (254, 0) },
        { "/proc", device (0, 20) },
        { "/proc/self/mountinfo", device (0, 20) },
        { "/processed/kick.wav", device (254, 0) },             // a name that only starts like a mount point
        { "/media/ann/My Drums/Kit/snare.wav", device (8, 17) }, // a space in the mount point
        { "/media/ann/My Drums", device (8, 17) },
        { "/media/ann/My", device (254, 0) },
        { "/mnt/share/loops/a.wav", device (0, 45) },
        { "/mnt/share/inner\\dir/b.wav", device (0, 46) },       // a backslash in the mount point
        { "/mnt/share/inner", device (0, 45) },
        { "/data/x.wav", device (8, 2) },                        // mounted over: the later mount
        { "/srv/x.wav", device (8, 1) },                         // a bind mount: its file system's place
        { "//mnt///share/./loops/a.wav", device (0, 45) },       // spelled loosely
        { "/mnt/share/../share/a.wav", device (0, 45) },
        { "/mnt/share/loops/../../b.wav", device (254, 0) },
        { "/../../proc/1", device (0, 20) },
        { "/mnt/share/", device (0, 45) },
        { "relative/kick.wav", 0 },                              // not absolute: the default place
        { "", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (mounts.placeOf (c.path).device, c.device) << c.path;
}

// Each bad line is appended after a valid root mount. If the bad line were kept, `/x/y` would
// resolve to its `/x` mount instead of `254:0`. Octal escapes need exactly three octal digits and
// may not encode a zero byte. The device must fit its range, so `9999999999` is refused.
TEST (MountTable, LinesThatCannotBeReadAreLeftOutAndAnEmptyTablePlacesNothing)
{
    const struct { const char* what; const char* line; } cases[] = {
        { "too few fields", "27 1 254:0 /\n" },
        { "no device", "27 1 2540 / /x rw - ext4 /dev/vda rw\n" },
        { "a device that is no number", "27 1 25a:0 / /x rw - ext4 /dev/vda rw\n" },
        { "a device beyond any", "27 1 9999999999:0 / /x rw - ext4 /dev/vda rw\n" },
        { "a relative mount point", "27 1 8:1 / x rw - ext4 /dev/vda rw\n" },
        { "an escape cut short", "27 1 8:1 / /x\\04 rw - ext4 /dev/vda rw\n" },
        { "an escape that is no octal", "27 1 8:1 / /x\\089 rw - ext4 /dev/vda rw\n" },
        { "an escape of a zero byte", "27 1 8:1 / /x\\000y rw - ext4 /dev/vda rw\n" },
    };
    for (const auto& c : cases)
    {
        // The root line comes first so that a dropped bad line leaves exactly one mount.
        const auto mounts = MountTable::fromMountInfo (std::string ("27 1 254:0 / / rw - ext4 /dev/vda rw\n") + c.line);
        EXPECT_EQ (mounts.getMounts().size(), 1u) << c.what;
        EXPECT_EQ (mounts.placeOf ("/x/y").device, device (254, 0)) << c.what;
    }
    // Both a default table and one parsed from empty text report device 0 for any path.
    EXPECT_EQ (MountTable().placeOf ("/x").device, 0u);
    EXPECT_EQ (MountTable::fromMountInfo ("").placeOf ("/x").device, 0u);
}

// The live lookup agrees with `stat` for `/proc`. A mount made inside the temporary folder changes
// the place of paths under it as soon as it exists and stops doing so once it ends, so nothing is
// cached between calls.
TEST (MountTable, ThisProcessesTableGivesTheDeviceAFileReportsAndFollowsMountsAsTheyCome)
{
    struct stat st {};
    ASSERT_EQ (::stat ("/proc/self", &st), 0);
    EXPECT_EQ (placeOfPath ("/proc/self/status").device, (std::uint64_t) st.st_dev);

    TempFolder t;
    const auto before = placeOfPath (t["Share/kick.wav"].getFullPathName().toStdString());
    {
        UnansweringMount mount (t["Share"]);
        // `GTEST_SKIP` ends the test here when mounting is not permitted.
        if (! mount.mounted())
            GTEST_SKIP() << "this user may not mount a file system";
        const auto mounted = placeOfPath (t["Share/kick.wav"].getFullPathName().toStdString());
        EXPECT_NE (mounted, before) << "a new mount is seen at once";
        // `Shared` only starts like the mount point `Share`, so it keeps the place it had before
        // the mount.
        EXPECT_EQ (placeOfPath (t["Shared/kick.wav"].getFullPathName().toStdString()), before);
    }
    EXPECT_EQ (placeOfPath (t["Share/kick.wav"].getFullPathName().toStdString()), before) << "and so is its end";
}

// A lead records the path reached, the place it is in, and whether it settled in the starting
// place. A link whose target lies in another place ends the walk at that target without resolving
// further. `..` after a link climbs from where the link leads: `deep` is `a/b`, so `/deep/../Kits`
// becomes `/a/Kits`. Names that lead nowhere and a link to itself are left as written and count as
// settled.
TEST (MountTable, LinksAreFollowedOnlyWhileTheyStayInOnePlace)
{
    TempFolder t;
    const auto root = t.root.getFullPathName().toStdString();
    t.file ("Kits/kick.wav");
    t.folder ("Share");
    t.folder ("a/b");
    t.link ("Kits/share.wav", root + "/Share/snare.wav");
    t.link ("Kits/up.wav", "../Share/snare.wav");
    t.link ("Linked kits", "Share/Kits");
    t.link ("deep", "a/b");
    t.link ("loop", "loop");
    t.link ("chain", "Kits/up.wav");
    // The place function used here gives the `Share` folder a place of its own, and the next
    // assertion confirms the two places differ so the cases mean something.
    const auto placeOf = standInMounts ({ t["Share"] });
    const auto local = placeOf (root + "/Kits/kick.wav"), share = placeOf (root + "/Share");
    ASSERT_NE (local, share);

    const struct { const char* what; const char* path; const char* leadsTo; bool settled; } cases[] = {
        { "no link", "/Kits/kick.wav", "/Kits/kick.wav", true },
        { "a link into the other place", "/Kits/share.wav", "/Share/snare.wav", false },
        { "a relative link into it", "/Kits/up.wav", "/Share/snare.wav", false },
        { "a folder's link into it", "/Linked kits/ride.wav", "/Share/Kits/ride.wav", false },
        { "a link to a link into it", "/chain", "/Share/snare.wav", false },
        { "a step up after a link, where the link leads", "/deep/../Kits/kick.wav", "/a/Kits/kick.wav", true },
        { "a name that leads nowhere", "/missing/x.wav", "/missing/x.wav", true },
        { "a link that leads to itself", "/loop", "/loop", true },
    };
    for (const auto& c : cases)
    {
        const auto lead = followLinksWithin (root + c.path, local, placeOf);
        EXPECT_EQ (lead.path, root + c.leadsTo) << c.what;
        EXPECT_EQ (lead.settled, c.settled) << c.what;
        // A settled lead reports the local place and an unsettled one the share's place; no case
        // leads anywhere else.
        EXPECT_EQ (lead.place, c.settled ? local : share) << c.what;
    }
}

// A link into the unanswering mount yields the target path and the mount's place, unsettled. The
// walk stops at the first path in the other place, so nothing beneath the mount point is looked
// up.
TEST (MountTable, ALinkIntoAMountThatStoppedAnsweringIsFollowedWithoutLookingIntoIt)
{
    TempFolder t;
    UnansweringMount mount (t["Share"]);
    if (! mount.mounted())
        GTEST_SKIP() << "this user may not mount a file system";
    t.link ("Kits/snare.wav", mount.folder.getChildFile ("snare.wav").getFullPathName());
    const auto path = t["Kits/snare.wav"].getFullPathName().toStdString();
    const auto lead = followLinksWithin (path, placeOfPath (path), placeOfPath);
    EXPECT_EQ (lead.path, mount.folder.getChildFile ("snare.wav").getFullPathName().toStdString());
    EXPECT_EQ (lead.place, placeOfPath (mount.folder.getFullPathName().toStdString()));
    EXPECT_FALSE (lead.settled);
}
