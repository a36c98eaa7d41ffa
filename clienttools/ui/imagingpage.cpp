#include "ui/mainform.h"

#include <QVBoxLayout>

namespace clienttools {

void TForm1::buildImagingPage(QWidget* page) { new QVBoxLayout(page); }

} // namespace clienttools
