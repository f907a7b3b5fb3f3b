// Read-ins, the synchronisation server and System Maintenance as the rest of the program opens
// them. The screens are not part of this version yet: each says so and reports nothing done.
#pragma once

#include <QObject>
#include <QString>

namespace kivo {

// "Transfer Data from Synchro Server". False: nothing was read in.
bool ShowSyncroServerReadIn();
// "Vendara Readin", the zipped table transfer. False: nothing was read in.
bool ShowVDReadIn();

// The "Read in Data" hub.
class TReadinKivo : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;
  // Shows the hub, first reading a transfer disk in by itself when one is there. False: nothing
  // was read in.
  bool AutoReadIn();
};

}  // namespace kivo
