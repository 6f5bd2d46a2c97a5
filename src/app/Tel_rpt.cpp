#include "Tel_rpt.h"

TSearchResForm *SearchResForm = nullptr;

TSearchResForm::TSearchResForm(QObject *parent) : QObject(parent) {}
