// The SD-card drive combo offscreen, on fake volume trees: what it lists and
// in which order, and how the media poll (timer 100), other timers and device
// changes refresh it.
#include <sched.h>
#include <sys/mount.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTest>
#include <QTimerEvent>
#include <cerrno>
#include <cstring>

#include "app/sonvexa_dlg.h"
#include "support/dialog_harness.h"

namespace {

using Kind = FakeVolumeTree::DiskKind;

// Counts the ticks of one timer that reach an object.
class TickCounter : public QObject {
 public:
  explicit TickCounter(int timerId) : timerId_(timerId) {}
  int ticks = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Timer && static_cast<QTimerEvent*>(event)->timerId() == timerId_) {
      ++ticks;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  int timerId_;
};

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

}  // namespace

class SonvexaDlgDrivesTest : public QObject {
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
    QCOMPARE(h.dlg->m_driveCombo->currentIndex(), -1);
    QVERIFY(h.dlg->m_driveCombo->currentText().isEmpty());
    // The drive without a card is kept for the poll.
    const std::vector<DriveEntry>& entries = h.dlg->m_driveList.Entries();
    QCOMPARE(entries.size(), 5u);
    QCOMPARE(Q(entries[1].root), Q(h.volumes.RootTextOf("/media/user/E")));
    QVERIFY(!entries[1].present);
  }

  // Mount points are longer than drive letters: the open list grows to show
  // them whole, so that two cards can be told apart.
  void openListShowsWholeMountPoints() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/A CARD WITH A RATHER LONG LABEL");
    h.Open();
    QComboBox* combo = h.dlg->m_driveCombo;
    combo->showPopup();
    QTRY_VERIFY(combo->view()->isVisible());
    const QString text = combo->itemText(0);
    QVERIFY(combo->view()->width() > combo->width());
    QVERIFY(combo->view()->width() >= QFontMetrics(combo->view()->font()).horizontalAdvance(text));
    combo->hidePopup();
  }

  void cardInsertedShowsUpThroughThePoll() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    AddCard(h.volumes, "sdc", 32, "/media/user/E", Kind::UsbCardReader, /*reachable=*/false);
    AddCard(h.volumes, "sdd", 48, "/media/user/F");
    h.Open();
    QVERIFY(h.dlg->m_pollTimer.isActive());
    QCOMPARE(h.dlg->m_pollTimer.interval(), 1000);
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));

    h.volumes.SetReachable("/media/user/E", true);
    // Timer 100 itself, within about a second.
    QTRY_COMPARE_WITH_TIMEOUT(h.DriveTexts().size(), 3, 3000);
    QCOMPARE(h.DriveTexts(), (QStringList{Q(h.volumes.RootTextOf("/media/user/F")),
                                          Q(h.volumes.RootTextOf("/media/user/E")),
                                          Q(h.volumes.RootTextOf("/media/user/D"))}));
    // A refresh drops the user's choice.
    QCOMPARE(h.dlg->m_driveCombo->currentIndex(), -1);
    for (const DriveEntry& entry : h.dlg->m_driveList.Entries()) QVERIFY(entry.present);
  }

  void pollRefreshesOnlyWhenMediaCameOrWent() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    AddCard(h.volumes, "sdc", 32, "/media/user/F");
    h.Open();
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));
    // Nothing changed: the choice stays.
    h.dlg->OnTimer(kPollTimerId);
    QCOMPARE(h.dlg->m_driveCombo->currentText(), Q(h.volumes.RootTextOf("/media/user/D")));
    QCOMPARE(h.DriveTexts().size(), 2);
    // A drive that comes without media is the device change's to see, not
    // the poll's.
    AddCard(h.volumes, "sdd", 48, "/media/user/G");
    h.dlg->OnTimer(kPollTimerId);
    QCOMPARE(h.DriveTexts().size(), 2);
    QCOMPARE(h.dlg->m_driveCombo->currentIndex(), 1);  // D, under F
    // The card is pulled: the list is rebuilt, G included.
    h.volumes.SetReachable("/media/user/D", false);
    h.dlg->OnTimer(kPollTimerId);
    QCOMPARE(h.DriveTexts(), (QStringList{Q(h.volumes.RootTextOf("/media/user/G")),
                                          Q(h.volumes.RootTextOf("/media/user/F"))}));
    QCOMPARE(h.dlg->m_driveCombo->currentIndex(), -1);
  }

  void otherTimerStopsAtItsFirstTick() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    h.Open();
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));
    AddCard(h.volumes, "sdc", 32, "/media/user/E");

    const int timerId = h.dlg->startTimer(5);
    QVERIFY(timerId != 0);
    TickCounter counter(timerId);
    h.dlg->installEventFilter(&counter);
    QTest::qWait(150);
    h.dlg->removeEventFilter(&counter);
    QCOMPARE(counter.ticks, 1);
    // The drive list was left alone.
    QCOMPARE(h.DriveTexts(), QStringList{Q(h.volumes.RootTextOf("/media/user/D"))});
    QCOMPARE(h.dlg->m_driveCombo->currentIndex(), 0);
    QVERIFY(h.dlg->m_pollTimer.isActive());
  }

  void deviceChange_data() {
    QTest::addColumn<unsigned int>("eventType");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("device arrival") << 0x8000u << true;
    QTest::newRow("device removal complete") << 0x8004u << true;
    QTest::newRow("device nodes changed") << 0x0007u << false;
    QTest::newRow("query remove") << 0x8001u << false;
    QTest::newRow("remove pending") << 0x8003u << false;
    QTest::newRow("configuration changed") << 0x0018u << false;
  }

  void deviceChange() {
    QFETCH(unsigned int, eventType);
    QFETCH(bool, refreshes);
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    h.Open();
    h.ChooseDrive(h.volumes.RootTextOf("/media/user/D"));
    AddCard(h.volumes, "sdc", 32, "/media/user/E");

    const int anyData = 42;
    QCOMPARE(h.dlg->OnDeviceChange(eventType, &anyData), 0);
    QCOMPARE(h.dlg->OnDeviceChange(eventType, nullptr), 0);
    if (refreshes) {
      QCOMPARE(h.DriveTexts(), (QStringList{Q(h.volumes.RootTextOf("/media/user/E")),
                                            Q(h.volumes.RootTextOf("/media/user/D"))}));
      QCOMPARE(h.dlg->m_driveCombo->currentIndex(), -1);
    } else {
      QCOMPARE(h.DriveTexts(), QStringList{Q(h.volumes.RootTextOf("/media/user/D"))});
      QCOMPARE(h.dlg->m_driveCombo->currentIndex(), 0);
    }
  }

  void unmountedCardLeavesTheList() {
    DialogHarness h;
    AddCard(h.volumes, "sdb", 16, "/media/user/D");
    AddCard(h.volumes, "sdc", 32, "/media/user/E");
    h.Open();
    h.volumes.RemoveMount("/media/user/E");
    QCOMPARE(h.dlg->OnDeviceChange(kDeviceRemoveComplete, nullptr), 0);
    QCOMPARE(h.DriveTexts(), QStringList{Q(h.volumes.RootTextOf("/media/user/D"))});
    QCOMPARE(h.dlg->m_driveList.Entries().size(), 1u);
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
    h.dlg->m_pollTimer.stop();
    QCOMPARE(h.dlg->m_driveCombo->count(), 0);

    QVERIFY2(::mount("/dev/sdz1", mountPoint.c_str(), "tmpfs", 0, "size=64k") == 0, std::strerror(errno));
    QTRY_COMPARE_WITH_TIMEOUT(h.DriveTexts(), QStringList{Q(root)}, 2000);
    QVERIFY2(::umount(mountPoint.c_str()) == 0, std::strerror(errno));
    QTRY_COMPARE_WITH_TIMEOUT(h.DriveTexts(), QStringList{}, 2000);
    QVERIFY(!h.dlg->m_pollTimer.isActive());
  }

  void unreadableMountTableLeavesTheComboEmptyUntilTheNextChange() {
    DialogHarness h;
    h.volumes.RemoveMountTable();
    h.Open();
    QVERIFY(h.dlg->isVisible());
    QCOMPARE(h.dlg->m_driveCombo->count(), 0);
    QVERIFY(h.dlg->m_driveList.Entries().empty());
    AddCard(h.volumes, "sdb", 16, "/media/user/D");  // writes the table anew
    QCOMPARE(h.dlg->OnDeviceChange(kDeviceArrival, nullptr), 0);
    QCOMPARE(h.DriveTexts(), QStringList{Q(h.volumes.RootTextOf("/media/user/D"))});
  }
};

QTEST_MAIN(SonvexaDlgDrivesTest)
#include "sonvexa_dlg_drives_test.moc"
