# The click script on Windows: hands its arguments unchanged to zorvek-click.exe beside it, and
# ends with that program's exit code.
$click = Join-Path $PSScriptRoot 'zorvek-click.exe'
& $click @args
exit $LASTEXITCODE
