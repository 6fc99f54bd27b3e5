#include "config/GpsFields.h"
