// Identifiers of the module's resources, shared by the resource script and the code.
#pragma once

#define IDS_JKVARIANT 1                // the control's user type name
#define IDS_JKVARIANT_PPG 2            // the property page's user type name
#define IDS_JKVARIANT_PPG_CAPTION 200  // the property page's caption
#define IDD_JKVARIANT_PPG 200          // the property page's dialog
#define IDC_JKVARIANT_PPG_VERSION 201  // its version text
#define IDB_JKVARIANT 1                // the toolbox image
#define IDB_JKVARIANT_DESIGN 201       // the design-time image
