/*
 * Defines the shared data module pointer, null until it is assigned.
 */
#include "DataUnit.h"

TFormData* FormData = nullptr;

TFormData::TFormData(QObject* owner) : QObject(owner) { setObjectName("FormData"); }
