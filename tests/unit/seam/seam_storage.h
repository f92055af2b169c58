// Start-up of the DAG storage behind the worksheet's engines: the kernel's, or the test arena's.
#pragma once

// Makes the storage, NULL and the unique tables ready; idempotent.
void seam_storage_start();
