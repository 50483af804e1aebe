# Values that are ours to choose. The build reads them from here (and nowhere else);
# the test services link the same generated header, so both sides agree.

# Host (optionally host:port) of the configuration service in the product table.
set(KW_CONFIG_HOST "cliconf.kestrowan.com" CACHE STRING "Configuration service host")
# Default event-log host, used before the download configuration names one.
set(KW_EVENTLOG_HOST "logs.kestrowan.com" CACHE STRING "Default event-log host")
# Host of the product site that serves the privacy and licence pages.
set(KW_SITE_HOST "www.kestrowan.com" CACHE STRING "Product-site host")
# AES-256-CBC key and initialisation vector of the configuration payload. Their characters are the
# key and vector bytes as they stand (the key text is 64 characters; only its first 32 take part).
set(KW_AES_KEY "4b7e1f9a2c6d0e83b5a1f7c4d29e6b30a8f5c1e7d3b9a0462e8c7f1d5b3a9e60" CACHE STRING "Configuration AES key text")
set(KW_AES_IV "9d2f6a1c8e4b7d30" CACHE STRING "Configuration AES initialisation vector text")
# URL probed to find the system proxy for the download engine.
set(KW_PROXY_PROBE_URL "https://www.kestrowan.com" CACHE STRING "Proxy probe URL")

# The demo executable (build/kestrowan-setup-demo) is the same installer built with these loopback values
# in place of the three hosts and the proxy probe URL above. scripts/run-demo.sh and the tests that start
# the real executable serve them locally: configuration on 18443, event log on 8086 (the default
# endpoint's port), product site on 18444.
set(KW_DEMO_CONFIG_HOST "localhost:18443" CACHE STRING "Demo configuration service host")
set(KW_DEMO_EVENTLOG_HOST "localhost" CACHE STRING "Demo default event-log host")
set(KW_DEMO_SITE_HOST "localhost:18444" CACHE STRING "Demo product-site host")
set(KW_DEMO_PROXY_PROBE_URL "https://localhost:18444" CACHE STRING "Demo proxy probe URL")
