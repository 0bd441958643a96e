#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace lumenwick::qt {

// Hands http, https, mailto and tel addresses to the system's default handler; nothing else.
class ExternalOpener {
 public:
  virtual ~ExternalOpener() = default;
  // Returns false when the address was refused or the system could not open it.
  bool open(const QString& url);

 protected:
  virtual bool open_impl(const QString& url) = 0;
};

std::unique_ptr<ExternalOpener> create_external_opener();

// The object the page reaches over the web channel: one slot, re-checked here.
class OpenerChannelObject : public QObject {
  Q_OBJECT
 public:
  explicit OpenerChannelObject(ExternalOpener& opener, QObject* parent = nullptr)
      : QObject(parent), m_opener(opener) {}

 public slots:
  void openExternal(const QString& url) { m_opener.open(url); }

 private:
  ExternalOpener& m_opener;
};

}  // namespace lumenwick::qt
