// The SD-card drive combo offscreen, on fake volume trees: what it lists and
// in which order, and how the media poll and mounts and unmounts refresh it.
#include <sched.h>
#include <sys/mount.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPushButton>
#include <QFile>
#include <QFontMetrics>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "app/main_dialog.h"
#include "support/dialog_harness.h"

namespace {

using Kind = FakeVolumeTree::DiskKind;

// A removable disk with one partition mounted at `mountPoint`.
void AddCard(FakeVolumeTree& volumes, const std::string& disk, int minor, const std::string& mountPoint,
             Kind kind = Kind::UsbCardReader, bool reachable = true) {
  volumes.AddDisk(disk, "8:" + std::to_string(minor), kind);
  volumes.AddPartition(disk, disk + "1", "8:" + std::to_string(minor + 1));
  volumes.AddMount({.mountPoint = mountPoint,
                    .device = "8:" + std::to_string(minor + 1),
                    .source = "/dev/" + disk + "1",
                    .reachable = reachable});
}

QString Q(const std::u16string& text) { return QString::fromStdU16String(text); }

// A style that records what the closed combo boxes ask it to draw as their
// label, and how wide the field for it is.
class LabelRecordingStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_ComboBoxLabel) {
      if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option)) {
        lastText = combo->currentText;
        lastFieldWidth = subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget).width();
      }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

  mutable QString lastText;
  mutable int lastFieldWidth = 0;
};

// Uses a style of Qt's for the application while it lives.
class ApplicationStyle {
 public:
  explicit ApplicationStyle(const QString& name)
      : saved_(QApplication::style()->name()),
        style_(new LabelRecordingStyle(QStyleFactory::create(name))) {
    QApplication::setStyle(style_);  // owned by the application
  }
  ~ApplicationStyle() { QApplication::setStyle(saved_); }
  ApplicationStyle(const ApplicationStyle&) = delete;
  ApplicationStyle& operator=(const ApplicationStyle&) = delete;

  LabelRecordingStyle& Recorder() const { return *style_; }

 private:
  QString saved_;
  LabelRecordingStyle* style_;
};

// Runs the rest of a test in a mount namespace of its own, with the mounts
// private to it: false (and the test skipped) when it has no right to.
bool InPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace

class MainDialogDrivesTest : public QObject {
  Q_OBJECT

 private slots:
  // Removable drives D (card), E (no card) and F (card), with a fixed disk, a
  // network share, an optical drive, a RAM disk and a card whose label has a
  // space and Japanese text around them.
  void listsTheDrivesWithMediaLastFoundOnTop() {
    DialogHarness h;
    h.volumes.AddDisk("sda", "8:0", Kind::Internal);
    h.volumes.AddPartition("sda", "sda1", "8:1");
    h.volumes.AddMount({.mountPoint = "/", .device = "8:1", .fsType = "ext4", .source = "/dev/sda1"});
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    AddCard(h.volumes, "sdc", 32, "/media/user/E", Kind::UsbCardReader, /*reachable=*/false);
    AddCard(h.volumes, "mmcblk0", 48, "/media/user/F", Kind::SdSlot);
    AddCard(h.volumes, "sdd", 64, "/media/user/SD カード 2");
    AddCard(h.volumes, "sr0", 80, "/media/user/DVD", Kind::Optical);
    h.volumes.AddMount({.mountPoint = "/mnt/share", .device = "0:52", .fsType = "nfs4",
                        .source = "server:/export"});
    h.volumes.AddDisk("ram0", "1:0", Kind::RamDisk);
    h.volumes.AddMount({.mountPoint = "/mnt/ram", .device = "1:0", .fsType = "ext2",
                        .source = "/dev/ram0"});
    h.Open();

    QCOMPARE(h.DriveTexts(), (QStringList{Q(h.volumes.RootTextOf("/mnt/ram")),
                                          Q(h.volumes.RootTextOf("/media/user/SD カード 2")),
                                          Q(h.volumes.RootTextOf("/media/user/F")),
                                          Q(h.volumes.RootTextOf("/media/user/D"))}));
    QCOMPARE(h.DriveCombo()->currentIndex(), -1);
    QVERIFY(h.DriveCombo()->currentText().isEmpty());
    // The drive without a card is kept for the poll, which offers it once
    // its card is in.
    h.volumes.SetReachable("/media/user/E", true);
    h.dlg->pollDrives();
    QCOMPARE(h.DriveTexts().size(), 5);
    QCOMPARE(h.DriveTexts()[3], Q(h.volumes.RootTextOf("/media/user/E")));
  }

  // The closed box, 65 dialog units wide, shows each card's own name, the
  // end of its root, under every style of Qt's; its tooltip and the
  // destination have the whole root.  The two roots differ only at the end.
  void closedComboShowsTheCardsName_data() {
    QTest::addColumn<QString>("style");
    QTest::newRow("Fusion") << QStringLiteral("Fusion");
    QTest::newRow("Windows") << QStringLiteral("Windows");
  }

  void closedComboShowsTheCardsName() {
    QFETCH(QString, style);
    const ApplicationStyle applied(style);
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/SD CARD 1");
    AddCard(h.volumes, "sdc", 32, "/media/user/SD カード 2");
    h.Open();
    DriveCombo* combo = h.DriveCombo();
    QCOMPARE(combo->width(), 114);  // 65 dialog units
    QStringList shown;
    for (const char* name : {"/media/user/SD CARD 1", "/media/user/SD カード 2"}) {
      const std::u16string root = h.volumes.RootTextOf(name);
      h.ChooseDrive(root);
      applied.Recorder().lastText.clear();
      static_cast<void>(combo->grab());  // paints it
      const QString text = applied.Recorder().lastText;
      QVERIFY2(text.endsWith(QString::fromUtf8(name).mid(QStringLiteral("/media/user").size()) + "/"),
               qPrintable(text));
      QVERIFY2(text.size() < Q(root).size(), qPrintable(text));  // the root is too long to fit
      QVERIFY(QFontMetrics(combo->font()).horizontalAdvance(text) <= applied.Recorder().lastFieldWidth);
      QCOMPARE(text, combo->ShownText());
      QCOMPARE(combo->toolTip(), Q(root));
      QCOMPARE(combo->currentText(), Q(root));
      QCOMPARE(combo->itemData(combo->currentIndex(), Qt::ToolTipRole).toString(), Q(root));
      shown << text;
    }
    QVERIFY(shown[0] != shown[1]);
    // Nothing chosen: no text, no tooltip.
    h.volumes.RemoveMount("/media/user/SD CARD 1");
    h.dlg->mountsChanged();
    QCOMPARE(combo->currentIndex(), -1);
    QVERIFY(combo->toolTip().isEmpty());
    QVERIFY(combo->ShownText().isEmpty());
  }

  // The open list is wide enough for whole roots under every style, not only
  // those that widen it themselves.
  void openListShowsWholeRoots_data() { closedComboShowsTheCardsName_data(); }

  void openListShowsWholeRoots() {
    QFETCH(QString, style);
    const ApplicationStyle applied(style);
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/SD CARD 1");
    AddCard(h.volumes, "sdc", 32, "/media/user/A CARD WITH A RATHER LONG LABEL");
    h.Open();
    QComboBox* combo = h.DriveCombo();
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    const QFontMetrics metrics(combo->view()->font());
    for (int i = 0; i < combo->count(); ++i) {
      const QString text = combo->itemText(i);
      const QRect item = combo->view()->visualRect(combo->model()->index(i, 0));
      QVERIFY2(combo->view()->viewport()->width() >= metrics.horizontalAdvance(text), qPrintable(text));
      QVERIFY(item.width() >= metrics.horizontalAdvance(text));
    }
    QVERIFY(combo->view()->width() > combo->width());
    // Still on the screen.
    const QRect popup = combo->view()->window()->geometry();
    QVERIFY(combo->screen()->availableGeometry().contains(popup));
    combo->hidePopup();
  }

  void closedComboShowsShortRootsWhole() {
    const QFontMetrics metrics(QApplication::font());
    const QString root = QStringLiteral("/mnt/sd/");
    QCOMPARE(ElideRootText(root, metrics, metrics.horizontalAdvance(root)), root);
    // A name too long for the box keeps both its ends.
    const QString longName = QStringLiteral("/media/user/SANDISK EXTREME PRO 64GB CARD 2/");
    const QString shown = ElideRootText(longName, metrics, 100);
    QVERIFY(metrics.horizontalAdvance(shown) <= 100);
    QVERIFY2(shown.startsWith(QStringLiteral("/SA")) && shown.endsWith(QStringLiteral("2/")),
             qPrintable(shown));
  }

  // Mounts of anything but a card (memory, FUSE, a snap's squashfs, a fixed
  // disk) leave the list and the choice alone; a card's arrival clears it.
  void unrelatedMountKeepsTheChoice() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    AddCard(h.volumes, "sdc", 32, "/media/user/F");
    h.Open();
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));
    h.volumes.AddMount({.mountPoint = "/run/user/1000", .device = "0:40", .fsType = "tmpfs",
                        .source = "tmpfs"});
    h.volumes.AddMount({.mountPoint = "/home/user/remote", .device = "0:41", .fsType = "fuse.sshfs",
                        .source = "user@host:"});
    h.volumes.AddDisk("loop3", "7:3", Kind::Virtual);
    h.volumes.AddMount({.mountPoint = "/snap/core22/1380", .device = "7:3", .fsType = "squashfs",
                        .source = "/dev/loop3"});
    h.dlg->mountsChanged();
    h.volumes.RemoveMount("/run/user/1000");
    h.dlg->mountsChanged();
    h.dlg->pollDrives();
    QCOMPARE(h.DriveCombo()->currentText(), Q(h.volumes.RootTextOf("/media/user/D")));
    QCOMPARE(h.DriveTexts().size(), 2);

    AddCard(h.volumes, "sdd", 48, "/media/user/G");
    h.dlg->mountsChanged();
    QCOMPARE(h.DriveTexts().size(), 3);
    QCOMPARE(h.DriveCombo()->currentIndex(), -1);
  }

  // A computer booted from an SD card: "/" and "/boot/firmware" are on the
  // card's slot, removable media, and are never offered.
  void systemOnRemovableMediaIsNeverListed() {
    DialogHarness h;
    h.volumes.AddDisk("mmcblk0", "179:0", Kind::SdSlot);
    h.volumes.AddPartition("mmcblk0", "mmcblk0p1", "179:1");
    h.volumes.AddPartition("mmcblk0", "mmcblk0p2", "179:2");
    h.volumes.AddMount({.mountPoint = "/", .device = "179:2", .fsType = "ext4",
                        .source = "/dev/mmcblk0p2"});
    h.volumes.AddMount({.mountPoint = "/boot/firmware", .device = "179:1", .source = "/dev/mmcblk0p1"});
    AddCard(h.volumes, "sda", 0, "/media/user/SD CARD");
    h.Open();
    QCOMPARE(h.DriveTexts(), QStringList{Q(h.volumes.RootTextOf("/media/user/SD CARD"))});
  }

  void cardInsertedShowsUpThroughThePoll() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    AddCard(h.volumes, "sdc", 32, "/media/user/E", Kind::UsbCardReader, /*reachable=*/false);
    AddCard(h.volumes, "sdd", 48, "/media/user/F");
    h.Open();
    QVERIFY(h.DrivePoll()->isActive());
    QCOMPARE(h.DrivePoll()->interval(), 1000);
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));

    h.volumes.SetReachable("/media/user/E", true);
    // The poll's own timer, within about a second.
    QTRY_COMPARE_WITH_TIMEOUT(h.DriveTexts().size(), 3, 3000);
    QCOMPARE(h.DriveTexts(), (QStringList{Q(h.volumes.RootTextOf("/media/user/F")),
                                          Q(h.volumes.RootTextOf("/media/user/E")),
                                          Q(h.volumes.RootTextOf("/media/user/D"))}));
    // A refresh drops the user's choice.
    QCOMPARE(h.DriveCombo()->currentIndex(), -1);
  }

  void pollRefreshesOnlyWhenMediaCameOrWent() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    AddCard(h.volumes, "sdc", 32, "/media/user/F");
    h.Open();
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));
    // Nothing changed: the choice stays.
    h.dlg->pollDrives();
    QCOMPARE(h.DriveCombo()->currentText(), Q(h.volumes.RootTextOf("/media/user/D")));
    QCOMPARE(h.DriveTexts().size(), 2);
    // A drive that is mounted is the mount watch's to see, not the poll's.
    AddCard(h.volumes, "sdd", 48, "/media/user/G");
    h.dlg->pollDrives();
    QCOMPARE(h.DriveTexts().size(), 2);
    QCOMPARE(h.DriveCombo()->currentIndex(), 1);  // D, under F
    // The card is pulled: the list is rebuilt, G included.
    h.volumes.SetReachable("/media/user/D", false);
    h.dlg->pollDrives();
    QCOMPARE(h.DriveTexts(), (QStringList{Q(h.volumes.RootTextOf("/media/user/G")),
                                          Q(h.volumes.RootTextOf("/media/user/F"))}));
    QCOMPARE(h.DriveCombo()->currentIndex(), -1);
  }

  // A card mounted or unmounted rebuilds the list, and the choice made on
  // the old list is dropped.
  void cardMountedOrUnmountedDropsTheChoice_data() {
    QTest::addColumn<bool>("mounted");
    QTest::newRow("another card mounted") << true;
    QTest::newRow("another card unmounted") << false;
  }

  void cardMountedOrUnmountedDropsTheChoice() {
    QFETCH(bool, mounted);
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    if (!mounted) AddCard(h.volumes, "sdc", 32, "/media/user/E");
    h.Open();
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));
    if (mounted) {
      AddCard(h.volumes, "sdc", 32, "/media/user/E");
    } else {
      h.volumes.RemoveMount("/media/user/E");
    }
    h.dlg->mountsChanged();
    QCOMPARE(h.DriveTexts(), mounted ? (QStringList{Q(h.volumes.RootTextOf("/media/user/E")),
                                                    Q(h.volumes.RootTextOf("/media/user/D"))})
                                     : QStringList{Q(h.volumes.RootTextOf("/media/user/D"))});
    QCOMPARE(h.DriveCombo()->currentIndex(), -1);
  }

  // A card that is mounted shows up at once, without the poll, and goes when
  // it is unmounted: the kernel's mount table is watched.  The test mounts a
  // file system in a mount namespace of its own, so it needs the right to
  // mount; the fake tree's sysfs says that the file system's source is a
  // partition of a USB card reader.
  void mountSeenAtOnce() {
    if (::unshare(CLONE_NEWNS) != 0) QSKIP("no mount namespace of our own");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) QSKIP("mounts not private");
    DialogHarness h;
    h.volumes.AddDisk("sdz", "65:160", Kind::UsbCardReader);
    h.volumes.AddPartition("sdz", "sdz1", "65:161");
    const QString table = QString::fromStdString(h.volumes.Volumes().MountTablePath().string());
    QVERIFY(QFile::remove(table));
    QVERIFY(QFile::link("/proc/self/mountinfo", table));
    // Mount points of the real table lie inside the tree for the volume
    // layer, so the card's root text is the tree's folder twice over.
    const std::string mountPoint = (h.volumes.Root() / "card").string();
    QVERIFY(QDir().mkpath(QString::fromStdString(mountPoint)));
    const std::u16string root = h.volumes.RootTextOf(mountPoint);
    QVERIFY(QDir().mkpath(Q(root)));
    h.Open();
    h.DrivePoll()->stop();
    QCOMPARE(h.DriveCombo()->count(), 0);

    QVERIFY2(::mount("/dev/sdz1", mountPoint.c_str(), "tmpfs", 0, "size=64k") == 0, std::strerror(errno));
    QTRY_COMPARE_WITH_TIMEOUT(h.DriveTexts(), QStringList{Q(root)}, 2000);
    QVERIFY2(::umount(mountPoint.c_str()) == 0, std::strerror(errno));
    QTRY_COMPARE_WITH_TIMEOUT(h.DriveTexts(), QStringList{}, 2000);
    QVERIFY(!h.DrivePoll()->isActive());
  }

  // In a mount namespace of our own, with the real mount table: a card is
  // mounted and chosen; memory file systems mounted and unmounted elsewhere
  // leave the choice for longer than the poll's period; the card's unmount
  // clears it.
  void realMountsOfOtherThingsKeepTheChoice() {
    if (!InPrivateMountNamespace()) QSKIP("no private mount namespace of our own");
    DialogHarness h;
    h.volumes.AddDisk("sdz", "65:160", Kind::UsbCardReader);
    h.volumes.AddPartition("sdz", "sdz1", "65:161");
    const QString table = QString::fromStdString(h.volumes.Volumes().MountTablePath().string());
    QVERIFY(QFile::remove(table));
    QVERIFY(QFile::link("/proc/self/mountinfo", table));
    const std::string card = (h.volumes.Root() / "SD CARD").string();
    const std::string other = (h.volumes.Root() / "scratch").string();
    QVERIFY(QDir().mkpath(QString::fromStdString(card)));
    QVERIFY(QDir().mkpath(QString::fromStdString(other)));
    const std::u16string root = h.volumes.RootTextOf(card);
    QVERIFY(QDir().mkpath(Q(root)));
    QVERIFY2(::mount("/dev/sdz1", card.c_str(), "tmpfs", 0, "size=64k") == 0, std::strerror(errno));
    h.Open();
    QCOMPARE(h.DriveTexts(), QStringList{Q(root)});
    h.ChooseDrive(root);

    for (int i = 0; i < 3; ++i) {
      QVERIFY2(::mount("tmpfs", other.c_str(), "tmpfs", 0, "size=64k") == 0, std::strerror(errno));
      QTest::qWait(300);
      QVERIFY2(::umount(other.c_str()) == 0, std::strerror(errno));
      QTest::qWait(300);
    }
    QCOMPARE(h.DriveCombo()->currentText(), Q(root));

    QVERIFY2(::umount(card.c_str()) == 0, std::strerror(errno));
    QTRY_COMPARE_WITH_TIMEOUT(h.DriveTexts(), QStringList{}, 2000);
    QCOMPARE(h.DriveCombo()->currentIndex(), -1);
  }

  // 参照 picks a song on a mounted card: the card can still be unmounted
  // (ejected) while the dialog is open, and the next 参照 opens on it.
  void cardStaysEjectableAfterBrowsingOnIt() {
    if (!InPrivateMountNamespace()) QSKIP("no private mount namespace of our own");
    DialogHarness h;
    const std::string card = (h.volumes.Root() / "card").string();
    QVERIFY(QDir().mkpath(QString::fromStdString(card)));
    QVERIFY2(::mount("tmpfs", card.c_str(), "tmpfs", 0, "size=64k") == 0, std::strerror(errno));
    const QString song = QString::fromStdString(card) + "/song.wav";
    {
      QFile file(song);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    const QString before = QDir::currentPath();
    h.Open();
    h.pickers.answers.push_back(song);
    QTest::mouseClick(h.BrowseButton(), Qt::LeftButton);
    QCOMPARE(h.pickers.picks.size(), 1u);
    QCOMPARE(h.PathEdit()->text(), song);
    QCOMPARE(QDir::currentPath(), before);

    QVERIFY2(::umount(card.c_str()) == 0, std::strerror(errno));
    QTest::mouseClick(h.BrowseButton(), Qt::LeftButton);
    QCOMPARE(h.pickers.picks.size(), 2u);
    QCOMPARE(h.pickers.picks[1].request.startFolder, QString::fromStdString(card));
  }

  void unreadableMountTableLeavesTheComboEmptyUntilTheNextChange() {
    DialogHarness h;
    h.volumes.RemoveMountTable();
    h.Open();
    QVERIFY(h.dlg->isVisible());
    QCOMPARE(h.DriveCombo()->count(), 0);
    AddCard(h.volumes, "sdb", 16, "/media/user/D");  // writes the table anew
    h.dlg->mountsChanged();
    QCOMPARE(h.DriveTexts(), QStringList{Q(h.volumes.RootTextOf("/media/user/D"))});
  }
};

QTEST_MAIN(MainDialogDrivesTest)
#include "main_dialog_drives_test.moc"
