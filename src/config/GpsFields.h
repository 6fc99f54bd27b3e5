// Widget-free rules of the General settings dialog's fields.
#pragma once
