/*
 * Turns a file URL into its path's raw bytes, with any host prefixed as "//host".
 */
#include "app/local_file_url.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

std::string LocalFileBytes(const QUrl& url) {
  const std::string path =
      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
  const QString host = url.host();
  return host.isEmpty() ? path : "//" + host.toStdString() + path;
}
