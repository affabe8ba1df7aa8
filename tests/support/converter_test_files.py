"""What the Python tests of the command-line converter share: whole files
read and written as bytes, and the lines the converter prints on standard
error, as it prints them.

A test in another folder of tests/ finds it with
    sys.path.insert(0, os.path.join(os.path.dirname(__file__), '..', 'support'))
"""
import os


def read_bytes(path):
    with open(path, 'rb') as file:
        return file.read()


def write_bytes(path, data, mode=None):
    """Writes `data` as the whole file at `path`; sets `mode` when given."""
    with open(path, 'wb') as file:
        file.write(data)
    if mode is not None:
        os.chmod(path, mode)


def error_line(text, *why):
    """An error as the converter prints it: the box's text, then the file
    and the reasons."""
    return ': '.join(['ERROR: ' + text, *why]) + '\n'


def usage_line(message):
    """A usage error as the converter prints it, with its pointer to --help."""
    return f"sonvexa-convert: {message}\nTry 'sonvexa-convert --help'.\n"


def assert_peak_memory_below(test, usage, kib):
    """Checks a finished converter's peak resident memory (usage.ru_maxrss,
    from os.wait4) against `kib`.  Under a sanitizer build
    (SONVEXA_SANITIZED=1) the sanitizers' own bookkeeping distorts the
    figure: it is only printed."""
    if os.environ.get('SONVEXA_SANITIZED') == '1':
        print(f'peak memory {usage.ru_maxrss} KiB (sanitizer build, not checked)')
        return
    test.assertLess(usage.ru_maxrss, kib)
