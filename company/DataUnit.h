#pragma once
#include <QObject>

#include "Connection.h"

// The data module: never shown, it only holds the program's three database connections. Each uses
// SQLite's normal locking mode (other connections, such as the company details window's own, use the same
// file) and waits on a busy file instead of failing. The database path is set before a connection opens.
class TFormData : public QObject {
    Q_OBJECT
public:
    explicit TFormData(QObject* owner = nullptr);

    vt::Connection ConnectionHoofgids{"ConnectionHoofgids"};  // the template database, for the whole run
    vt::Connection ConnectionYear{"ConnectionYear"};          // the open year
    vt::Connection ConnectionNewYear{"ConnectionNewYear"};    // the new year during a year-end close
};

extern TFormData* FormData;
