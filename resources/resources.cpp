// The bundle registers itself during static initialisation (rcc's own initializer object) and is
// unregistered at process exit. These two names are the bundle's entry points for code that needs them.
int qInitResources_resources();
int qCleanupResources_resources();

int initResources()
{
    return qInitResources_resources();
}

int cleanupResources()
{
    return qCleanupResources_resources();
}
