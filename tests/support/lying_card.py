#!/usr/bin/env python3
"""A card that does not keep what it is given: a FUSE file system that
passes everything through to a folder, except that it changes the byte at
one offset of every file written (--change-byte OFFSET); without that option
it is a faithful pass-through, to show that the rest works.  Mounted with
direct_io, so that every read after a write reaches it instead of the page
cache, as a read from a real card's driver does.

Runs in the foreground until the mount point is unmounted.  Takes python3-fusepy
(Debian's module is "fusepy", the upstream package's "fuse").

Usage: lying_card.py BACKING_FOLDER MOUNTPOINT [--change-byte OFFSET]
"""
import argparse
import errno
import os

try:
    import fusepy as fuse
except ImportError:
    import fuse


class PassThrough(fuse.Operations):
    use_ns = True  # utimens in nanoseconds

    def __init__(self, backing, change_byte):
        self.backing = backing
        self.change_byte = change_byte

    def __call__(self, operation, path, *args):
        try:
            return super().__call__(operation, self.backing + path, *args)
        except OSError as error:
            raise fuse.FuseOSError(error.errno or errno.EIO)

    def access(self, path, mode):
        if not os.access(path, mode):
            raise fuse.FuseOSError(errno.EACCES)

    def getattr(self, path, fh=None):
        status = os.fstat(fh) if fh is not None else os.lstat(path)
        return {'st_mode': status.st_mode, 'st_nlink': status.st_nlink,
                'st_uid': status.st_uid, 'st_gid': status.st_gid, 'st_size': status.st_size,
                'st_atime': status.st_atime_ns, 'st_mtime': status.st_mtime_ns,
                'st_ctime': status.st_ctime_ns}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(path)

    def statfs(self, path):
        status = os.statvfs(path)
        return {key: getattr(status, key) for key in
                ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree',
                 'f_files', 'f_flag', 'f_frsize', 'f_namemax')}

    def create(self, path, mode, fi=None):
        # Read-write whatever was asked: the kernel keeps to the caller's
        # access mode, and the file is read back through this descriptor.
        return os.open(path, os.O_RDWR | os.O_CREAT, mode)

    def open(self, path, flags):
        return os.open(path, flags & ~os.O_APPEND)

    def read(self, path, size, offset, fh):
        return os.pread(fh, size, offset)

    def write(self, path, data, offset, fh):
        if self.change_byte is not None and offset <= self.change_byte < offset + len(data):
            changed = bytearray(data)
            changed[self.change_byte - offset] ^= 0xff
            data = bytes(changed)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        if fh is not None:
            os.ftruncate(fh, length)
        else:
            os.truncate(path, length)

    def fsync(self, path, datasync, fh):
        os.fdatasync(fh) if datasync else os.fsync(fh)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)

    def chmod(self, path, mode):
        os.chmod(path, mode)

    def chown(self, path, uid, gid):
        os.chown(path, uid, gid)

    def utimens(self, path, times=None):
        os.utime(path, ns=times)

    def mkdir(self, path, mode):
        os.mkdir(path, mode)

    def rmdir(self, path):
        os.rmdir(path)

    def unlink(self, path):
        os.unlink(path)

    def rename(self, old, new):
        os.rename(old, self.backing + new)

    def symlink(self, target, source):
        os.symlink(source, target)

    def readlink(self, path):
        return os.readlink(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('backing')
    parser.add_argument('mountpoint')
    parser.add_argument('--change-byte', type=int)
    arguments = parser.parse_args()
    fuse.FUSE(PassThrough(os.path.realpath(arguments.backing), arguments.change_byte),
              arguments.mountpoint, foreground=True, nothreads=True, direct_io=True,
              fsname='lying-card' if arguments.change_byte is not None else 'pass-through')


if __name__ == '__main__':
    main()
