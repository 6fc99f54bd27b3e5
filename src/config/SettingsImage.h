// The general-settings image: layout, address map and transfer orders.
#pragma once
